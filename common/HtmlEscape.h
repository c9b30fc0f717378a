#pragma once
// Plain text placed into the HTML of chat lines, notices and the chat editor: the one place that says which
// characters become entities.
#include <QString>
#include <QStringView>

enum class HtmlQuotes {
    Escape, // '"' too: safe in text and in double-quoted attribute values
    Keep,   // '"' stays: the chat editor's own text runs, which never go into an attribute
};

// '&', '<' and '>' (and '"' unless quotes are kept) as entities; every other character unchanged.
QString EscapeHtml(QStringView text, HtmlQuotes quotes = HtmlQuotes::Escape);
