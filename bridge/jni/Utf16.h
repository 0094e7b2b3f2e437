#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace AppBase::jni {

// The JVM's strings are UTF-16; the game's are UTF-8. Going through UTF-16 (rather than the
// JVM's "modified UTF-8") keeps characters outside the Basic Multilingual Plane intact.
// Malformed input becomes U+FFFD, one per bad byte or lone surrogate.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(const char16_t* text, std::size_t length);

}  // namespace AppBase::jni
