// SPDX-License-Identifier: Apache-2.0
// A strict JSON parser that hands each part of a document to a receiver as
// it is read, so repeated keys are seen in order and nothing is built that
// the receiver does not keep.
#ifndef KIT_ENVWRIGHT_JSON_JSON_PARSER_H_
#define KIT_ENVWRIGHT_JSON_JSON_PARSER_H_

#include <string>
#include <string_view>

#include "common/status.h"

namespace envwright {

// Receives the parts of one JSON document in document order. An object
// member arrives as Key followed by its value; a key written twice arrives
// twice. Text handed over is valid UTF-8, and the receiver may move from it.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;

  virtual void Null() = 0;
  virtual void Boolean(bool value) = 0;
  // `text` is the number exactly as written. It is never converted, so no
  // well-formed number is out of range.
  virtual void Number(std::string_view text) = 0;
  virtual void String(std::string& text) = 0;
  virtual void StartObject() = 0;
  virtual void Key(std::string& key) = 0;
  virtual void EndObject() = 0;
  virtual void StartArray() = 0;
  virtual void EndArray() = 0;
};

// Reads `bytes`, which must hold exactly one JSON value with nothing but
// white space around it, and reports its parts to `events`. A byte-order
// mark, a comment, an unescaped control character in a string and anything
// after the value are syntax errors. Inside strings, each byte that is not
// part of valid UTF-8 and each escaped surrogate without its partner become
// U+FFFD. Nesting depth is limited only by memory.
//
// Reporting stops at the first syntax error, whose text is
// "JSON syntax error at line L, column C: <problem>", counting lines and
// characters from 1. Parts reported before the error are not taken back.
kit::Status ParseJson(std::string_view bytes, JsonEvents& events);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_JSON_JSON_PARSER_H_
