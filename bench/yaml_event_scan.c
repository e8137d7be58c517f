// SPDX-License-Identifier: Apache-2.0
/* yaml-event-scan FILE: the floor under any YAML reader built on libyaml.
 * Reads the whole file into memory, as envwright does, hands it to libyaml
 * in one piece and pulls events until the stream ends, keeping none of
 * them. Exits 0 when the stream parses, 1 otherwise. */
#include <stdio.h>
#include <stdlib.h>
#include <yaml.h>

static unsigned char *read_file(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  unsigned char *data = NULL;
  size_t used = 0, room = 0;
  if (f == NULL) return NULL;
  for (;;) {
    if (used == room) {
      unsigned char *grown;
      room = room == 0 ? 1 << 16 : room * 2;
      grown = realloc(data, room);
      if (grown == NULL) {
        free(data);
        fclose(f);
        return NULL;
      }
      data = grown;
    }
    size_t n = fread(data + used, 1, room - used, f);
    used += n;
    if (n == 0) break;
  }
  if (ferror(f)) {
    free(data);
    data = NULL;
  }
  fclose(f);
  *size = used;
  return data;
}

int main(int argc, char **argv) {
  size_t size = 0;
  unsigned char *data;
  yaml_parser_t parser;
  yaml_event_t event;
  int done = 0;
  unsigned long events = 0;

  if (argc != 2) {
    fprintf(stderr, "usage: yaml-event-scan FILE\n");
    return 2;
  }
  data = read_file(argv[1], &size);
  if (data == NULL) {
    perror(argv[1]);
    return 1;
  }
  if (!yaml_parser_initialize(&parser)) return 1;
  yaml_parser_set_input_string(&parser, data, size);
  while (!done) {
    if (!yaml_parser_parse(&parser, &event)) {
      fprintf(stderr, "%s: line %lu: %s\n", argv[1], (unsigned long)parser.problem_mark.line + 1,
              parser.problem != NULL ? parser.problem : "parse error");
      return 1;
    }
    done = event.type == YAML_STREAM_END_EVENT;
    ++events;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  free(data);
  printf("%lu events\n", events);
  return 0;
}
