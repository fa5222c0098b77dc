// The language the program speaks to its user: Japanese for a user whose
// language is Japanese, English for everyone else. Chosen once, at start.
#pragma once

#include <string_view>

enum class Language { english, japanese };

// The language of a locale or language name as POSIX and gettext write
// them ("ja", "ja_JP", "ja_JP.UTF-8", "ja_JP.eucJP@...", "en_US", "C"):
// Japanese when its language part is "ja", English when it is "en";
// neither for anything else ("C" and "POSIX" included).
enum class NamedLanguage { japanese, english, other };
NamedLanguage language_named(std::string_view name);

// The language for messages from the environment's values (empty when
// unset), as gettext chooses it: the locale for messages is the first of
// LC_ALL, LC_MESSAGES and LANG that is not empty. "C" or "POSIX" (or none)
// speaks English, whatever LANGUAGE says. Otherwise a LANGUAGE that is set
// is the whole list (colon-separated): its first entry that names Japanese
// or English decides, an entry "C" or "POSIX" means English, and a list
// with neither means English, not the locale's language. One difference
// from gettext, on purpose: "en" names the program's English lines, where
// gettext skips it for want of an English catalogue (so "en:ja" is English
// here, Japanese in ls). Without LANGUAGE, the locale's own language
// decides: Japanese when it names Japanese, English otherwise. Whether the
// system has the locale installed does not matter: the texts are the
// program's own.
Language language_of_environment(std::string_view language, std::string_view lc_all,
                                 std::string_view lc_messages, std::string_view lang);

// The language for a Windows user interface language (a LANGID, as
// GetUserDefaultUILanguage gives it): Japanese when its primary language
// is Japanese, English otherwise.
Language language_of_windows_ui(unsigned short language_id);

// The language for a Windows user, from the user interface language and
// the language of the user's formats (GetUserDefaultLangID: numbers,
// dates): the interface language alone decides. An English Windows with
// Japanese formats speaks English; a Japanese Windows with another
// region's formats speaks Japanese.
Language language_of_windows_user(unsigned short ui_language, unsigned short formats_language);

// This process's user's language: the environment's on POSIX, the user
// interface language on Windows (every Windows from XP on has it).
Language user_language();
