// SPDX-License-Identifier: Apache-2.0
// The events of the first document of a YAML stream, read by libyaml from
// bytes held in memory and handed on in this kit's terms. Only this pair
// and the error lines know libyaml.
#ifndef KIT_ENVWRIGHT_YAML_YAML_EVENTS_H_
#define KIT_ENVWRIGHT_YAML_YAML_EVENTS_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "common/status.h"
#include "envwright/yaml/yaml_node.h"

namespace envwright {

struct YamlEvent {
  enum class Kind : unsigned char {
    kEnd,  // the first document has ended, or the stream holds none
    kScalar,
    kAlias,
    kSequenceStart,
    kMappingStart,
    kCollectionEnd,  // of the innermost sequence or mapping still open
  };

  Kind kind = Kind::kEnd;
  // 1-based line on which the event starts.
  std::size_t line = 0;
  // Scalars: the text. Aliases: the name of the anchor they refer to.
  std::string_view text;
  // Scalars and the starts of collections: the anchor they define, or
  // empty.
  std::string_view anchor;
  // Scalars only.
  YamlTag tag = YamlTag::kUntagged;
  bool plain = false;
};

class YamlEventReader {
 public:
  // Reads `bytes`, which must outlive the reader: UTF-8, or UTF-8 or UTF-16
  // behind a byte-order mark. Memory that runs out, in libyaml too, throws
  // std::bad_alloc, here and in Next.
  explicit YamlEventReader(std::string_view bytes);
  ~YamlEventReader();
  YamlEventReader(const YamlEventReader&) = delete;
  YamlEventReader& operator=(const YamlEventReader&) = delete;

  // The next event of the first document; the starts of the stream and of
  // the document are passed over. After kEnd every call returns kEnd again
  // and nothing after the document's end is read, so that bytes behind it,
  // however malformed, never fail it. Fails with the line and the problem
  // on a syntax or encoding error; after a failure the reader must not be
  // called again. The event's texts stay valid until the next call.
  kit::Result<YamlEvent> Next();

 private:
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_YAML_YAML_EVENTS_H_
