/*
 * Picks Japanese or English from plain values: user_language fetches them from the environment or
 * from Windows, and the other functions decide without system calls. For the environment, the
 * locale is settled first, and LANGUAGE counts only if that locale is not empty, "C" or "POSIX".
 */
#include "platform/language.hpp"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

NamedLanguage language_named(std::string_view name)
{
    // Without any of these characters, find_first_of gives npos and the whole name is compared.
    // Case matters: "ja_JP" gives "ja", but "JA" ends as other.
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    if (language == "ja") {
        return NamedLanguage::japanese;
    }
    return language == "en" ? NamedLanguage::english : NamedLanguage::other;
}

Language language_of_environment(std::string_view language, std::string_view lc_all,
                                 std::string_view lc_messages, std::string_view lang)
{
    const std::string_view locale = !lc_all.empty() ? lc_all : !lc_messages.empty() ? lc_messages : lang;
    // These are whole-name comparisons: "C.UTF-8" passes on, so LANGUAGE can still decide for it.
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return Language::english;
    }
    if (language.empty()) {
        return language_named(locale) == NamedLanguage::japanese ? Language::japanese : Language::english;
    }
    // LANGUAGE, when set, is the whole list: the first entry the program
    // has lines for decides, and "C" or "POSIX" asks for the untranslated
    // lines. Nothing in it that the program knows: English, not the locale.
    for (std::string_view rest = language; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // With "fr:ja:en", "fr" is other and leaves "ja:en", then "ja" returns Japanese. An empty
        // entry, as in ":ja", is other and is passed over.
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (entry == "C" || entry == "POSIX") {
            return Language::english;
        }
        switch (language_named(entry)) {
        case NamedLanguage::japanese:
            return Language::japanese;
        case NamedLanguage::english:
            return Language::english;
        case NamedLanguage::other:
            break;
        }
    }
    return Language::english;
}

Language language_of_windows_ui(unsigned short language_id)
{
    constexpr unsigned short PRIMARY_LANGUAGE_MASK = 0x3FF;
    constexpr unsigned short JAPANESE = 0x11; // LANG_JAPANESE
    // The mask drops the bits for the regional variant: 0x0411 & 0x3FF is 0x11, so Japanese.
    return (language_id & PRIMARY_LANGUAGE_MASK) == JAPANESE ? Language::japanese : Language::english;
}

Language language_of_windows_user(unsigned short ui_language, unsigned short)
{
    return language_of_windows_ui(ui_language);
}

#if defined(_WIN32)

Language user_language()
{
    return language_of_windows_user(GetUserDefaultUILanguage(), GetUserDefaultLangID());
}

#else

Language user_language()
{
    const auto value = [](const char* name) {
        const char* const text = std::getenv(name);
        // A string_view must not be built from a null pointer, so an unset variable becomes an
        // empty text.
        return std::string_view(text == nullptr ? "" : text);
    };
    return language_of_environment(value("LANGUAGE"), value("LC_ALL"), value("LC_MESSAGES"), value("LANG"));
}

#endif
