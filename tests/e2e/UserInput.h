#pragma once
// Input as a user gives it: mouse presses and key strokes delivered to the widget that receives them (for a
// web view, the browser's own input widget, at the element's place on screen), never a click() in page
// script, an emitted signal or a slot called directly. Page script is used only to read where an element
// lies and which one has the focus.
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace userinput {

using testsupport::waitUntil;

// Runs a script in the page and waits for its result (an invalid value when none came).
inline QVariant pageValue(QWebEngineView *view, const QString &script, int ms = 10000)
{
    QVariant out;
    bool done = false;
    QPointer<QWebEngineView> guard(view);
    view->page()->runJavaScript(script, [&](const QVariant &v) {
        out = v;
        done = true;
    });
    waitUntil([&] { return done || !guard; }, ms);
    return out;
}

// Where the first element matching `selector` lies in the view, scrolled into sight first; empty when
// there is none.
inline QRect elementRect(QWebEngineView *view, const QString &selector)
{
    const QString script = QStringLiteral(
        "(function(){var e=document.querySelector(\"%1\");if(!e)return null;"
        "e.scrollIntoView({block:'center'});var r=e.getBoundingClientRect();"
        "return [Math.round(r.left),Math.round(r.top),Math.round(r.width),Math.round(r.height)];})()")
                               .arg(selector);
    const QVariantList r = pageValue(view, script).toList();
    if (r.size() != 4)
        return QRect();
    return QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
}

// Where the element lies once the page has finished loading and the element has stopped moving: a user
// clicks what has settled on screen, and a style sheet or picture arriving late still moves the layout
// after the element first exists. While the page is still loading or being replaced, the element is waited
// for. Empty when there is no such element within 10 s.
inline QRect settledRect(QWebEngineView *view, const QString &selector)
{
    QRect last;
    waitUntil([&] {
        if (pageValue(view, QStringLiteral("document.readyState")).toString() != QLatin1String("complete"))
            return false;
        last = elementRect(view, selector);
        return !last.isEmpty();
    }, 10000);
    for (int i = 0; i < 50 && !last.isEmpty(); ++i) {
        QTest::qWait(100);
        const QRect now = elementRect(view, selector);
        if (now == last)
            break;
        last = now;
    }
    return last;
}

// The browser's input widget of the view, once the page has drawn itself.
inline QWidget *browserInput(QWebEngineView *view)
{
    waitUntil([&] { return view->focusProxy() != nullptr; }, 10000);
    return view->focusProxy();
}

// Moves the pointer onto the element (the page sees it hover) and clicks it with the left button.
inline bool clickElement(QWebEngineView *view, const QString &selector)
{
    const QRect r = settledRect(view, selector);
    QWidget *input = browserInput(view);
    if (r.isEmpty() || !input)
        return false;
    const QPoint at = r.center();
    QTest::mouseMove(input, at);
    QTest::qWait(50);
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// Moves the pointer onto the element without clicking.
inline bool hoverElement(QWebEngineView *view, const QString &selector)
{
    const QRect r = settledRect(view, selector);
    QWidget *input = browserInput(view);
    if (r.isEmpty() || !input)
        return false;
    QTest::mouseMove(input, r.center() + QPoint(1, 0));
    QTest::mouseMove(input, r.center());
    return true;
}

// Presses Tab in the page until the element has the keyboard focus (at most `tabs` times).
inline bool tabTo(QWebEngineView *view, const QString &selector, int tabs = 40)
{
    QWidget *input = browserInput(view);
    if (!input)
        return false;
    view->window()->activateWindow();
    input->setFocus(Qt::TabFocusReason);
    // Key strokes reach the page on their own way, page script on another: after each Tab the focus is
    // awaited on its next element, so that no Tab is still under way when the element is found.
    const QString where = QStringLiteral(
        "(function(){var a=document.activeElement;var all=Array.prototype.slice.call(document.querySelectorAll('*'));"
        "return (a===document.querySelector(\"%1\")?'yes:':'no:')+all.indexOf(a);})()")
                              .arg(selector);
    QString before = pageValue(view, where).toString();
    for (int i = 0; i < tabs; ++i) {
        QTest::keyClick(input, Qt::Key_Tab);
        QString now;
        waitUntil([&] { return (now = pageValue(view, where).toString()) != before; }, 3000);
        if (now.startsWith(QLatin1String("yes:")))
            return true;
        before = now;
    }
    return false;
}

// Enter on the element with the keyboard focus.
inline void pressEnter(QWebEngineView *view)
{
    if (QWidget *input = browserInput(view))
        QTest::keyClick(input, Qt::Key_Return);
}

// Types text as a user does: ASCII through key strokes, other characters (Chinese) as an input method
// commits them.
inline void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(w, ch.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QCoreApplication::sendEvent(w, &commit);
        }
    }
}

// A left click in the middle of a widget.
inline void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// Clicks into a line edit, empties it with the keyboard and types the text.
inline void typeInto(QLineEdit *edit, const QString &text)
{
    click(edit);
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

} // namespace userinput
