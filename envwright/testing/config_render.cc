// SPDX-License-Identifier: Apache-2.0
#include "envwright/testing/config_render.h"

#include <string_view>

namespace envwright::testing {
namespace {

// Appended piece by piece: GCC 12 misreads a chain of + on strings at -O3
// as an overlapping copy.
std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

std::string RenderList(const TextList& list, std::string_view comma) {
  std::string out(1, '[');
  for (std::string_view entry : list) {
    if (out.size() > 1) out += comma;
    out += Quote(entry);
  }
  out += ']';
  return out;
}

// The keys of `section` that are set, without the braces around them.
// `config` is writable only because the table reaches its places that way.
std::string RenderSection(Config& config, ConfigSection section, Syntax syntax) {
  const bool yaml = syntax == Syntax::kYaml;
  const std::string_view comma = yaml ? ", " : ",";
  std::string out;
  for (const ConfigKey& key : KeysOf(section)) {
    std::string value;
    switch (key.kind) {
      case ConfigKind::kText:
        if (key.text(config).empty()) continue;
        value = Quote(key.text(config));
        break;
      case ConfigKind::kTextList: {
        const std::optional<TextList>& list = key.list(config);
        if (!list) continue;
        value = RenderList(*list, comma);
        break;
      }
      case ConfigKind::kSection:
        if (!key.present(config)) continue;
        value = '{';
        value += RenderSection(config, key.child, syntax);
        value += '}';
        break;
    }
    if (!out.empty()) out += comma;
    if (yaml) {
      out += key.name;
      out += ": ";
    } else {
      out += Quote(key.name);
      out += ':';
    }
    out += value;
  }
  return out;
}

}  // namespace

std::string RenderConfig(const Config& config, Syntax syntax) {
  Config copy = config;
  std::string body = RenderSection(copy, ConfigSection::kRoot, syntax);
  // A YAML root of keys needs no braces; an empty one has nothing else to
  // show that it is a mapping.
  if (syntax == Syntax::kYaml && !body.empty()) return body;
  return "{" + body + "}";
}

Config EveryKeySet() {
  Config config;
  // The table lists a section's key before the keys read in that section,
  // so each place below is reached through records already made.
  for (const ConfigKey& key : kConfigKeys) {
    switch (key.kind) {
      case ConfigKind::kText: key.text(config) = key.name; break;
      case ConfigKind::kTextList: key.list(config) = TextList{key.name}; break;
      case ConfigKind::kSection: key.open(config); break;
    }
  }
  return config;
}

}  // namespace envwright::testing
