/*
 * Wraps QFontMetrics for the edit control's layout. The metrics are rebuilt from the font and
 * paint device together, so widths match the screen or a printer.
 */
#include "editor/editctrl/widget/QtEditMeasurer.h"

#include <QChar>

CQtEditMeasurer::CQtEditMeasurer(const QFont& font, QPaintDevice* device)
    : m_font(font), m_metrics(device ? QFontMetrics(font, device) : QFontMetrics(font))
{
}

void CQtEditMeasurer::SetFont(const QFont& font, QPaintDevice* device)
{
    m_font = font;
    m_metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
}

int CQtEditMeasurer::FontHeight() const { return m_metrics.height(); }

int CQtEditMeasurer::MaxCharWidth() const
{
    // the width the view scrolls by: a fixed-pitch cell, or the widest Latin letter
    return std::max(m_metrics.horizontalAdvance(QChar('W')), m_metrics.horizontalAdvance(QChar('M')));
}

int CQtEditMeasurer::AveCharWidth() const { return m_metrics.averageCharWidth(); }

int CQtEditMeasurer::CharWidth(char32_t c) const
{
    // Line-break characters take the width of a space.
    if (c == '\n' || c == '\r')
        return m_metrics.horizontalAdvance(QChar(' '));
    // A code point below 0x10000 fits in one QChar; others are measured as the surrogate pair
    // fromUcs4 builds.
    if (c < 0x10000)
        return m_metrics.horizontalAdvance(QChar(char16_t(c)));
    return m_metrics.horizontalAdvance(QString::fromUcs4(&c, 1));
}
