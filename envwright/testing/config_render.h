// SPDX-License-Identifier: Apache-2.0
// The records of a configuration written back as a document, for tests that
// state a whole decoded result, or a whole input, in one line.
#ifndef KIT_ENVWRIGHT_TESTING_CONFIG_RENDER_H_
#define KIT_ENVWRIGHT_TESTING_CONFIG_RENDER_H_

#include <string>

#include "envwright/config.h"

namespace envwright::testing {

enum class Syntax { kYaml, kJson };

// `config` as one line of `syntax`: in YAML a block root holding flow
// mappings, in JSON one object. Only what is set is written: a section or
// list that is there, a text that is not empty; keys in the order of
// kConfigKeys, so a new key of the table is written without more ado.
// Texts are written between double quotes as they are, unescaped: what a
// reader decoded shows byte for byte, and the line reads back as a
// document of `syntax` when no text holds a quote, a backslash or a
// control character.
std::string RenderConfig(const Config& config, Syntax syntax);

// A configuration with every key of kConfigKeys set: each section there,
// each text its key's name, each list one entry, its key's name. Written
// with RenderConfig, it is a document that names every key once.
Config EveryKeySet();

}  // namespace envwright::testing

#endif  // KIT_ENVWRIGHT_TESTING_CONFIG_RENDER_H_
