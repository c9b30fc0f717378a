#pragma once
// The codes inside chat texts that the client, the room engine and the room service all read: emotion
// codes and the colour word message. One implementation for the three of them.
#include <QString>

namespace chatcodes {

// Emotion codes: "\e" (standard) or "\E" (member) followed by three decimal digits, 101 to 999 standing
// for emotion 1 to 899. Two passes, "\e" first and then "\E" over its result, turn each valid code into
// "<img src="<dir>Emotions/<n>.gif">" or "<img src="<dir>VIPEmotions/<n>.gif">"; every code is consumed as
// five characters, valid or not, so an invalid one stays text and scanning resumes after it. programDir
// ends with '/'.
QString DecodeEmotions(const QString &text, const QString &programDir);
// "\e" or "\E" followed by number + 100.
QString EmotionCode(int number, bool member);

// The number of a colour word message: the two characters after the first "\ColorWord" (one when the
// text ends after it) read as decimal digits; -1 without the marker or when they are not all digits
// (no sign, no blank).
int ColorWordIndex(const QString &text);
// The chat text that asks the receivers to show colour word k (1-based).
QString ColorWordMessage(int k);
// A chat text that travels as a colour word: it has a colour word number and no markup.
bool IsColorWordMessage(const QString &text);

} // namespace chatcodes
