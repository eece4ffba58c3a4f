// Dark and light palettes for the widget windows of the scene.

#include "app/ui/WidgetScheme.h"

#include <QApplication>
#include <QColor>
#include <QStyle>

QPalette WidgetScheme::palette(bool dark)
{
    QStyle* style = QApplication::style();
    // Without a style, a default QPalette stands in; the light scheme returns it unchanged.
    QPalette light = style ? style->standardPalette() : QPalette();
    if (!dark)
        return light;

    // Greys close to the scene's dark pages, with texts that stay readable.
    const QColor window(0x30, 0x30, 0x30);
    const QColor base(0x21, 0x21, 0x21);
    const QColor text(0xf5, 0xf5, 0xf5);
    const QColor quiet(0x9e, 0x9e, 0x9e);
    const QColor accent(0xff, 0xcc, 0x80);
    // Built from a default palette, so any role not set below keeps that palette's colour.
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, quiet);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    // The bevel roles come from the window grey, so frames follow it: lighter(150) is 150% of its
    // brightness.
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(125));
    p.setColor(QPalette::Mid, window.darker(125));
    p.setColor(QPalette::Dark, window.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::LinkVisited, accent.darker(120));
    p.setColor(QPalette::Highlight, QColor(0xbf, 0x36, 0x0c));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // setColor without a group sets every group, so the Disabled text colours must come after
    // those calls or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, quiet);
    return p;
}

void WidgetScheme::apply(bool dark)
{
    // Only a widget application has an application palette to set; a QCoreApplication or
    // QGuiApplication returns here unchanged.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QApplication::setPalette(palette(dark));
}
