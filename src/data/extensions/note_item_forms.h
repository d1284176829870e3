#pragma once

#include "data/models/note_content.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

// The packed texts in which quiz, flash-card and to-do items sit in a note's `content`.
// Decoders throw WJsonDecodeError; the note's lazy readers turn that into an empty list.

namespace QuizModelExtension {
// The JSON text [question, answer, options], null for missing values.
QString toRequest(const QuizModel& item);
// Anything but a JSON list gives an empty item; text that is not JSON, or a mistyped
// element, fails.
QuizModel fromRequest(const QString& text);
} // namespace QuizModelExtension

namespace FlashModelExtension {
// The JSON text [question, answer].
QString toRequest(const FlashModel& card);
// Anything but a JSON list gives an empty card.
FlashModel fromRequest(const QString& text);
} // namespace FlashModelExtension

namespace TodoModelExtension {
// [title, is_complete].
nlohmann::ordered_json toList(const TodoModel& item);
QString toContent(const TodoModel& item);
// Missing elements give absent fields; the text must hold a JSON list.
TodoModel fromList(const nlohmann::ordered_json& list);
TodoModel fromContent(const QString& text);
} // namespace TodoModelExtension
