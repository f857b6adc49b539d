/*
 * Builds the text of the licence page as one string: a thank-you line, a short entry for each
 * library or typeface, and then the full licence texts. The data is fixed when the program is
 * compiled, as a table of entries and one long literal, and the single function joins the two at
 * run time. Table and literal are tied together by wording alone: an entry names its licence with
 * a short label, and the reader finds the section with the matching heading further down. Adding a
 * library therefore means adding a table row and, if its licence is new, a section in the literal.
 */
#include "Lanternfig/UI/LicenseTexts.h"

namespace Lanternfig::UI {

namespace {

// One row of the table below. The rows fill it by position, so the order of the fields here must
// stay the order of the strings there; since the fields all have the same type, swapping two would
// still compile and print wrongly. The pointers refer to string literals, which live as long as
// the program, so nothing has to be copied or freed.
struct Library {
    // Must not be null, like the other fields: they are all appended as C strings, which needs a
    // terminated text.
    const char* name;
    // A phrase that reads well in parentheses after the name, hence lower case at its start unless
    // it begins with an abbreviation.
    const char* use;
    const char* copyright;
    // A label for people, not a key: no code looks it up in the licence texts. "MIT" leads the
    // reader to the heading "MIT license", and "public domain or MIT" to two sections. A label
    // without a matching section would go unnoticed by the compiler.
    const char* license;
};

// What the application is built from (as Debian packages them), and under which licence.
constexpr Library libraries[] = {
    {"SDL 2", "window, input and drawing", "Copyright (C) 1997-2023 Sam Lantinga and contributors", "zlib"},
    {"Dear ImGui", "drawing", "Copyright (c) 2014-2021 Omar Cornut", "MIT"},
    {"stb", "typeface rendering and PNG files", "Sean Barrett and contributors", "public domain or MIT"},
    {"DejaVu Sans", "typeface", "Copyright (c) 2003 by Bitstream, Inc.; DejaVu changes are in the public domain",
     "Bitstream Vera"},
    {"libcurl", "HTTP client", "Copyright (c) 1996-2022 Daniel Stenberg and contributors", "curl"},
    {"libzip", "ZIP archives", "Copyright (C) 1999-2017 Dieter Baron and Thomas Klausner", "BSD 3-clause"},
    {"zlib", "compression", "Copyright (C) 1995-2013 Jean-loup Gailly and Mark Adler", "zlib"},
    {"cpp-httplib", "the embedded account service", "Copyright (c) 2012 Yuji Hirose", "MIT"},
    {"OpenSSL", "secure connections", "Copyright (c) 1998-2023 The OpenSSL Project Authors", "Apache 2.0"},
    {"SQLite", "the embedded account service's store", "D. Richard Hipp and contributors", "public domain"},
    {"libsodium", "password hashing", "Copyright (c) 2013-2017 Frank Denis", "ISC"},
    {"Brotli", "compression", "Copyright (c) 2009-2015 by the Brotli Authors", "MIT"},
};

// One string, joined by the compiler from adjacent literals. Nothing is inserted between the
// pieces, so each piece that breaks off inside a sentence ends with its own space: without it
// "associated " and "documentation" would run together. A heading and a paragraph each end with
// "\n\n", which gives one blank line, while the numbered conditions within a list end with a
// single "\n". A licence shared by several rows stands here once, as the zlib text does for SDL 2
// and zlib. The last section has no line break at its end.
constexpr const char* texts =
    "MIT license\n\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and associated "
    "documentation files (the \"Software\"), to deal in the Software without restriction, including without "
    "limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of the "
    "Software, and to permit persons to whom the Software is furnished to do so, subject to the following "
    "conditions:\n\n"
    "The above copyright notice and this permission notice shall be included in all copies or substantial portions "
    "of the Software.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED "
    "TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL "
    "THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF "
    "CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER "
    "DEALINGS IN THE SOFTWARE.\n\n"
    "zlib license\n\n"
    "This software is provided 'as-is', without any express or implied warranty. In no event will the authors be "
    "held liable for any damages arising from the use of this software.\n\n"
    "Permission is granted to anyone to use this software for any purpose, including commercial applications, and "
    "to alter it and redistribute it freely, subject to the following restrictions:\n\n"
    "1. The origin of this software must not be misrepresented; you must not claim that you wrote the original "
    "software. If you use this software in a product, an acknowledgment in the product documentation would be "
    "appreciated but is not required.\n"
    "2. Altered source versions must be plainly marked as such, and must not be misrepresented as being the original "
    "software.\n"
    "3. This notice may not be removed or altered from any source distribution.\n\n"
    "curl license\n\n"
    "Permission to use, copy, modify, and distribute this software for any purpose with or without fee is hereby "
    "granted, provided that the above copyright notice and this permission notice appear in all copies.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED "
    "TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF THIRD PARTY "
    "RIGHTS. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER "
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE "
    "SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n\n"
    "Except as contained in this notice, the name of a copyright holder shall not be used in advertising or "
    "otherwise to promote the sale, use or other dealings in this Software without prior written authorization of "
    "the copyright holder.\n\n"
    "BSD 3-clause license\n\n"
    "Redistribution and use in source and binary forms, with or without modification, are permitted provided that "
    "the following conditions are met:\n\n"
    "1. Redistributions of source code must retain the above copyright notice, this list of conditions and the "
    "following disclaimer.\n"
    "2. Redistributions in binary form must reproduce the above copyright notice, this list of conditions and the "
    "following disclaimer in the documentation and/or other materials provided with the distribution.\n"
    "3. The names of the authors may not be used to endorse or promote products derived from this software without "
    "specific prior written permission.\n\n"
    "THIS SOFTWARE IS PROVIDED BY THE AUTHORS \"AS IS\" AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT "
    "LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN "
    "NO EVENT SHALL THE AUTHORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL "
    "DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR "
    "PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT "
    "LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN "
    "IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.\n\n"
    "ISC license\n\n"
    "Permission to use, copy, modify, and/or distribute this software for any purpose with or without fee is hereby "
    "granted, provided that the above copyright notice and this permission notice appear in all copies.\n\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\" AND ISC DISCLAIMS ALL WARRANTIES WITH REGARD TO THIS SOFTWARE INCLUDING ALL "
    "IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL ISC BE LIABLE FOR ANY SPECIAL, DIRECT, "
    "INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, "
    "WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION WITH "
    "THE USE OR PERFORMANCE OF THIS SOFTWARE.\n\n"
    "Bitstream Vera license (DejaVu Sans)\n\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy of the fonts accompanying this "
    "license (\"Fonts\") and associated documentation files (the \"Font Software\"), to reproduce and distribute "
    "the Font Software, including without limitation the rights to use, copy, merge, publish, distribute, and/or "
    "sell copies of the Font Software, and to permit persons to whom the Font Software is furnished to do so, "
    "subject to the following conditions:\n\n"
    "The above copyright and trademark notices and this permission notice shall be included in all copies of one or "
    "more of the Font Software typefaces.\n\n"
    "The Font Software may be modified, altered, or added to, and in particular the designs of glyphs or characters "
    "in the Fonts may be modified and additional glyphs or characters may be added to the Fonts, only if the fonts "
    "are renamed to names not containing either the words \"Bitstream\" or the word \"Vera\".\n\n"
    "This License becomes null and void to the extent applicable to Fonts or Font Software that has been modified "
    "and is distributed under the \"Bitstream Vera\" names.\n\n"
    "The Font Software may be sold as part of a larger software package but no copy of one or more of the Font "
    "Software typefaces may be sold by itself.\n\n"
    "THE FONT SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT "
    "LIMITED TO ANY WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF "
    "COPYRIGHT, PATENT, TRADEMARK, OR OTHER RIGHT. IN NO EVENT SHALL BITSTREAM OR THE GNOME FOUNDATION BE LIABLE FOR "
    "ANY CLAIM, DAMAGES OR OTHER LIABILITY, INCLUDING ANY GENERAL, SPECIAL, INDIRECT, INCIDENTAL, OR CONSEQUENTIAL "
    "DAMAGES, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF THE USE OR INABILITY TO USE "
    "THE FONT SOFTWARE OR FROM OTHER DEALINGS IN THE FONT SOFTWARE.\n\n"
    "Except as contained in this notice, the names of Gnome, the Gnome Foundation, and Bitstream Inc., shall not be "
    "used in advertising or otherwise to promote the sale, use or other dealings in this Font Software without prior "
    "written authorization from the Gnome Foundation or Bitstream Inc., respectively.\n\n"
    "Apache License 2.0 (OpenSSL)\n\n"
    "Licensed under the Apache License, Version 2.0 (the \"License\"); you may not use this file except in "
    "compliance with the License. You may obtain a copy of the License at https://www.apache.org/licenses/LICENSE-2.0 "
    "(on Debian also /usr/share/common-licenses/Apache-2.0). Unless required by applicable law or agreed to in "
    "writing, software distributed under the License is distributed on an \"AS IS\" BASIS, WITHOUT WARRANTIES OR "
    "CONDITIONS OF ANY KIND, either express or implied. See the License for the specific language governing "
    "permissions and limitations under the License.\n\n"
    "Public domain (SQLite, stb)\n\n"
    "The authors have dedicated the code to the public domain. Anyone is free to copy, modify, publish, use, "
    "compile, sell, or distribute the original code, either in source code form or as a compiled binary, for any "
    "purpose, commercial or non-commercial, and by any means.";

} // namespace

// Composes the text afresh on each call and returns it by value, so the caller owns the result. It
// reads constants and changes no shared state, so calls cannot affect one another.
std::string LicenseTexts::All() {
    // The two line breaks at the end leave a blank line before the first entry.
    std::string all = "Lanternfig is built with these libraries and this typeface. Thank you to their authors.\n\n";
    // The rows appear on the page in table order; nothing sorts them. The loop takes its bounds
    // from the array, so a new row needs no count changed here.
    for (const Library& library : libraries) {
        all += std::string(library.name) + " (" + library.use + ")\n" + library.copyright + "\nLicense: " +
               library.license + "\n\n";
    }
    // No separator is needed: the last entry already ended with a blank line, so the first heading
    // starts a new paragraph.
    all += texts;
    return all;
}

} // namespace Lanternfig::UI
