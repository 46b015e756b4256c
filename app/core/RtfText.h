// The text of a rich-text (RTF) document, for the windows that show the description files of the
// program folder. Only the text is kept: paragraphs and line breaks become line feeds, tabs stay
// tabs, \'hh is a character of the Windows-1252 code page and \uN a Unicode character, both
// written as UTF-8; font, colour and style tables, pictures, fields' instructions and every other
// "\*" destination are left out. A text that does not begin with "{\rtf" is returned as it is.
// At most maxBytes bytes of text come out; nesting deeper than a few hundred groups is not read
// further.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string RtfPlainText(std::string_view rtf, size_t maxBytes = 1 << 20);
