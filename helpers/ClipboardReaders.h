#pragma once
// What the page may read from the clipboard: its "HTML Format" data and the
// existing files of its file list.  The clipboard is opened and closed
// within each call; while another program holds it, both readers give "".

#include <string>

// The "HTML Format" block as bytes (its offset header, then the fragment in
// UTF-8), cut at its first NUL so that the block's terminator and slack
// never reach the page; "" when there is none.
std::string getHtmlClipboard();

// Every name of the clipboard's file list that exists and is not a folder,
// each followed by ";".  Names longer than 259 units are left out whole.
std::u16string getFileClipboard();

// Whether the clipboard holds `path`: when there is HTML, only whether it
// shows the file as a picture ("<v:imagedata src=" and the file's URL);
// otherwise whether the file list holds exactly that path as one of its
// items (a path that merely begins an item does not count).
bool clipboardHasFile(const std::u16string& path);
