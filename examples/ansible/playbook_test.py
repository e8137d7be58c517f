#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Runs the example playbook against three hosts on this machine.

Each host is a local connection with its own directory in place of
/etc/tessary and the programs of this build. With root and a private mount
namespace, each host's hostprint reads a machine identifier of its own;
elsewhere all three read this machine's. Checked: one key and certificate
on every host, mode 0600, never shown in the output; each host's
environment file and identifier; a second run that changes nothing; and a
configuration change that changes only the configuration and the
environment files; a configuration envwright refuses, which fails every
host and leaves its files as they were.
  playbook_test.py SOURCE_DIR BIN_DIR
"""
import base64
import hashlib
import hmac
import os
import re
import shutil
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import scratch_run  # noqa: E402

HOSTS = ["host1", "host2", "host3"]
# The application name hostprint keys with the machine identifier.
APP_ID = b"w7kq3zr"


def fail(message):
    sys.exit(f"playbook_test: {message}")


def can_lay_own_machine_ids():
    if os.geteuid() != 0 or not os.path.isdir("/var/lib/dbus"):
        return False
    return subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0


def write_hostprint_wrapper(path, machine_id_file, bin_dir):
    # hostprint reads /var/lib/dbus/machine-id first; a private tmpfs there
    # holds the host's own, whatever this machine has in /etc.
    with open(path, "w") as f:
        f.write(
            "#!/bin/sh\n"
            "exec unshare -m sh -euc '"
            "mount -t tmpfs none /var/lib/dbus; cp \"$1\" /var/lib/dbus/machine-id; exec \"$2\"' "
            f"sh '{machine_id_file}' '{bin_dir}/hostprint'\n")
    os.chmod(path, 0o755)


def run_playbook(work, source_dir, *options, expect_failure=False):
    env = {
        "PATH": "/usr/bin:/bin",
        "HOME": work,
        "ANSIBLE_CONFIG": os.path.join(work, "ansible.cfg"),
        "ANSIBLE_NOCOLOR": "1",
        "ANSIBLE_LOCAL_TEMP": os.path.join(work, "ansible-local"),
        "ANSIBLE_REMOTE_TEMP": os.path.join(work, "ansible-remote"),
        "ANSIBLE_RETRY_FILES_ENABLED": "0",
    }
    cmd = ["ansible-playbook", "-i", os.path.join(work, "inventory.ini"),
           os.path.join(source_dir, "examples/ansible/tessary.yml")]
    cmd += options
    run = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if run.returncode != 0 and not expect_failure:
        fail(f"ansible-playbook failed with status {run.returncode}:\n{run.stdout}\n{run.stderr}")
    if run.returncode == 0 and expect_failure:
        fail(f"ansible-playbook succeeded where it should have failed:\n{run.stdout}")
    return run.stdout


def changed_tasks(output):
    """Maps each host to the names of the tasks that changed it."""
    changes = {host: set() for host in HOSTS}
    task = None
    for line in output.splitlines():
        m = re.match(r"TASK \[(?:\w+ : )?(.*)\] \**$", line)
        if m:
            task = m.group(1)
            continue
        m = re.match(r"changed: \[(\w+)", line)
        if m:
            changes[m.group(1)].add(task)
    recap = dict(re.findall(r"^(\w+)\s+: ok=\d+\s+changed=(\d+)", output, re.M))
    if sorted(recap) != HOSTS:
        fail(f"no recap for every host:\n{output}")
    for host in HOSTS:
        if int(recap[host]) != len(changes[host]):
            fail(f"{host}: the recap counts {recap[host]} changes, the tasks {sorted(changes[host])}")
    return changes


def expected_env(bin_dir, config, logo_dir, work):
    out = os.path.join(work, "expected.env")
    subprocess.run([os.path.join(bin_dir, "envwright"), "-config", config, "-outfile", out],
                   cwd=logo_dir, check=True)
    with open(out, "rb") as f:
        return f.read()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def snapshot(root, names):
    """The bytes and the inode's identity and times of each file."""
    result = {}
    for name in names:
        st = os.stat(os.path.join(root, name))
        result[name] = (read(os.path.join(root, name)), st.st_ino, st.st_mtime_ns, st.st_ctime_ns)
    return result


def check_first_run(output, roots, bin_dir, env_bytes, host_ids):
    key = read(os.path.join(roots["host1"], "saml.key"))
    crt = read(os.path.join(roots["host1"], "saml.crt"))
    # The PEM body's lines, and the file in base64 as slurp returns it.
    for secret in key.decode().splitlines()[1:-1] + [base64.b64encode(key).decode()[:64]]:
        if secret in output:
            fail("the signing key is in the playbook's output")
    for host, root in roots.items():
        for name, content in [("saml.key", key), ("saml.crt", crt), ("tessary.env", env_bytes),
                              ("host.id", (host_ids[host] + "\n").encode())]:
            path = os.path.join(root, name)
            if read(path) != content:
                fail(f"{host}: {name} is not what was expected")
            if stat.S_IMODE(os.stat(path).st_mode) != 0o600:
                fail(f"{host}: {name} has mode {oct(os.stat(path).st_mode)}")
        leftovers = [n for n in os.listdir(root) if n.startswith(".tessary-run-") or n.endswith(".new")]
        if leftovers:
            fail(f"{host}: left behind {leftovers}")
    pub_crt = subprocess.run(["openssl", "x509", "-noout", "-pubkey"], input=crt, capture_output=True, check=True)
    pub_key = subprocess.run(["openssl", "rsa", "-pubout"], input=key, capture_output=True, check=True)
    if pub_crt.stdout != pub_key.stdout:
        fail("the certificate is not for the key")




def test(work, source_dir, bin_dir):
    open(os.path.join(work, "ansible.cfg"), "w").close()
    controller = os.path.join(work, "controller")
    os.mkdir(controller)
    config = os.path.join(controller, "admin.yaml")
    shutil.copy(os.path.join(source_dir, "examples/config.yaml"), config)
    shutil.copy(os.path.join(source_dir, "examples/logo.png"), controller)

    own_ids = can_lay_own_machine_ids()
    roots, host_ids, lines = {}, {}, []
    for n, host in enumerate(HOSTS, 1):
        roots[host] = os.path.join(work, host, "etc/tessary")
        os.makedirs(os.path.join(work, host))
        hostprint = os.path.join(bin_dir, "hostprint")
        if own_ids:
            machine_id = f"{n:032x}"
            id_file = os.path.join(work, host, "machine-id")
            with open(id_file, "w") as f:
                f.write(machine_id + "\n")
            hostprint = os.path.join(work, host, "hostprint")
            write_hostprint_wrapper(hostprint, id_file, bin_dir)
            host_ids[host] = hmac.new(machine_id.encode(), APP_ID, hashlib.sha256).hexdigest()
        else:
            run = subprocess.run([hostprint], capture_output=True, text=True)
            if run.returncode != 0:
                print("playbook_test: skipped: no private mount namespace, and hostprint fails here:\n"
                      + run.stderr)
                sys.exit(77)
            host_ids[host] = run.stdout.strip()
        lines.append(f"{host} ansible_connection=local tessary_root={roots[host]} tessary_hostprint={hostprint}")
    if not own_ids:
        print("playbook_test: no private mount namespace here; every host reads this machine's identifier")
    with open(os.path.join(work, "inventory.ini"), "w") as f:
        f.write("[tessary]\n" + "\n".join(lines) + "\n\n[tessary:vars]\n"
                f"ansible_python_interpreter={sys.executable}\n"
                "tessary_become=false\ntessary_install_package=false\n"
                f"tessary_bin_dir={bin_dir}\ntessary_common_name=sso.example.com\n"
                f"tessary_admin_config={config}\ntessary_logo={controller}/logo.png\n")

    env_bytes = expected_env(bin_dir, config, controller, work)
    first = run_playbook(work, source_dir, "-vvv")
    check_first_run(first, roots, bin_dir, env_bytes, host_ids)
    if own_ids and len(set(host_ids.values())) != len(HOSTS):
        fail("two hosts got the same identifier")

    kept = ["saml.key", "saml.crt", "host.id", "tessary.env"]
    before = {host: snapshot(roots[host], kept) for host in HOSTS}
    for options in [(), ("--check", "--diff")]:
        changes = changed_tasks(run_playbook(work, source_dir, *options))
        for host in HOSTS:
            if changes[host]:
                fail(f"{host}: a second run {options} changed {sorted(changes[host])}")
            if snapshot(roots[host], kept) != before[host]:
                fail(f"{host}: a second run {options} touched a file")

    with open(config) as f:
        text = f.read()
    if '"#336699"' not in text:
        fail("examples/config.yaml no longer sets rgb_accent_1 to #336699")
    with open(config, "w") as f:
        f.write(text.replace('"#336699"', '"#123456"'))
    new_env = expected_env(bin_dir, config, controller, work)
    changes = changed_tasks(run_playbook(work, source_dir))
    for host in HOSTS:
        want = {"Copy the administrator configuration", "Install the environment file"}
        if changes[host] != want:
            fail(f"{host}: the changed configuration changed {sorted(changes[host])}")
        if read(os.path.join(roots[host], "tessary.env")) != new_env:
            fail(f"{host}: tessary.env does not follow the changed configuration")
        now = snapshot(roots[host], kept[:3])
        if now != {name: before[host][name] for name in kept[:3]}:
            fail(f"{host}: the configuration change touched the key, the certificate or host.id")

    # A configuration envwright refuses fails every host and leaves each
    # one's environment file as it was, and no scratch directory behind.
    before = {host: snapshot(roots[host], kept) for host in HOSTS}
    with open(config, "w") as f:
        f.write("enterprise:\n  logo: missing.png\n")
    output = run_playbook(work, source_dir, expect_failure=True)
    for host in HOSTS:
        if not re.search(rf"^{host}\s+: .*failed=1", output, re.M):
            fail(f"{host}: a configuration envwright refuses did not fail the host:\n{output}")
        if snapshot(roots[host], kept) != before[host]:
            fail(f"{host}: a failed run touched a file")
        if [n for n in os.listdir(roots[host]) if n.startswith(".tessary-run-")]:
            fail(f"{host}: a failed run left its scratch directory")


if __name__ == "__main__":
    scratch_run.main(test, "three hosts, one key, and a second run without change")
