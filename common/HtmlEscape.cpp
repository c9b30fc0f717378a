/*
 * Escapes characters one at a time into a new string reserved at the input's size.
 */
#include "HtmlEscape.h"

QString EscapeHtml(QStringView text, HtmlQuotes quotes)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"':
            // With Keep, a quote is copied unchanged like any unlisted character.
            if (quotes == HtmlQuotes::Escape)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        default: out += c;
        }
    }
    return out;
}
