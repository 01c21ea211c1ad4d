// Prints the part tree GMime reads from the message file given as argument,
// one line per part, depth first, fields apart by tabs:
//   depth  type/subtype  hex of the decoded content (a leaf)
//   depth  type/subtype  hex of the preamble  hex of the epilogue (a multipart)
// A message/rfc822 part is a leaf, as in the mail object.  Exits with 1
// when GMime reads no message.
#include <gmime/gmime.h>

#include <cstdio>
#include <string>

namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string hexText(const char* text) {
  return text ? hex(reinterpret_cast<const unsigned char*>(text), std::char_traits<char>::length(text)) : "";
}

std::string decoded(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return "";
  GByteArray* bytes = g_byte_array_new();
  GMimeStream* out = g_mime_stream_mem_new_with_byte_array(bytes);
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(out), FALSE);
  g_mime_data_wrapper_write_to_stream(content, out);
  g_object_unref(out);
  std::string text = hex(bytes->data, bytes->len);
  g_byte_array_free(bytes, TRUE);
  return text;
}

std::string typeOf(GMimeObject* part) {
  GMimeContentType* type = g_mime_object_get_content_type(part);
  return std::string(g_mime_content_type_get_media_type(type)) + "/" + g_mime_content_type_get_media_subtype(type);
}

void walk(GMimeObject* part, int depth) {
  std::printf("%d\t%s", depth, typeOf(part).c_str());
  if (GMIME_IS_MULTIPART(part)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(part);
    std::printf("\t%s\t%s\n", hexText(g_mime_multipart_get_prologue(multipart)).c_str(),
                hexText(g_mime_multipart_get_epilogue(multipart)).c_str());
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
      walk(g_mime_multipart_get_part(multipart, i), depth + 1);
    return;
  }
  std::printf("\t%s\n", GMIME_IS_PART(part) ? decoded(GMIME_PART(part)).c_str() : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  g_mime_init();
  GMimeStream* stream = g_mime_stream_file_open(argv[1], "rb", nullptr);
  if (!stream) return 1;
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  g_object_unref(stream);
  if (!message) return 1;
  walk(g_mime_message_get_mime_part(message), 0);
  g_object_unref(message);
  g_mime_shutdown();
  return 0;
}
