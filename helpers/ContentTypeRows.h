#pragma once
// The built-in content-type rows, generated at build time from
// resources/mime.types.

struct ContentTypeRow {
  // The media type; a row without its own extension list may carry its
  // extensions here, after the first blank.
  const char16_t* type;
  // Extensions without dots, separated by single blanks; null when absent.
  const char16_t* extensions;
};

// Ends with a row whose type is null.
extern const ContentTypeRow kContentTypeRows[];
