/*
 * Puts the control's bytes on the Qt clipboard, and into drags, as one mime object that carries
 * both Unicode text and the raw bytes. MakeMime builds that object for SetText and RunDrag alike.
 * GetText reads it back and prefers the raw bytes, converting plain text through the code page
 * only when they are absent.
 */
#include "editor/editctrl/widget/QtEditClipboard.h"

#include "editor/editctrl/CodePage.h"

#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

namespace {

QString ToQString(const std::string& bytes)
{
    const std::u16string u = editctrl::BytesToUtf16(bytes);
    return QString(reinterpret_cast<const QChar*>(u.data()), qsizetype(u.size()));
}

QMimeData* MakeMime(const std::string& bytes, bool column)
{
    auto* mime = new QMimeData;
    mime->setText(ToQString(bytes));
    mime->setData(CQtEditClipboard::kBytesFormat, QByteArray(bytes.data(), qsizetype(bytes.size())));
    // The column format holds no data; GetText checks only whether it is there.
    if (column)
        mime->setData(CQtEditClipboard::kColumnFormat, QByteArray());
    return mime;
}

} // namespace

bool CQtEditClipboard::SetText(const std::string& bytes, bool columnFormat)
{
    QClipboard* clip = QGuiApplication::clipboard();
    if (!clip)
        return false;
    clip->setMimeData(MakeMime(bytes, columnFormat));
    return true;
}

bool CQtEditClipboard::HasText() const
{
    const QClipboard* clip = QGuiApplication::clipboard();
    const QMimeData* mime = clip ? clip->mimeData() : nullptr;
    return mime && mime->hasText();
}

bool CQtEditClipboard::GetText(std::string& bytes, bool& column) const
{
    const QClipboard* clip = QGuiApplication::clipboard();
    const QMimeData* mime = clip ? clip->mimeData() : nullptr;
    if (!mime || !mime->hasText())
        return false;
    // Our own bytes come back exactly as they were put; text from other programs is converted
    // through Utf16ToBytes.
    if (mime->hasFormat(kBytesFormat)) {
        const QByteArray own = mime->data(kBytesFormat);
        bytes.assign(own.constData(), size_t(own.size()));
    } else {
        const QString text = mime->text();
        bytes = editctrl::Utf16ToBytes(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
    }
    column = mime->hasFormat(kColumnFormat);
    return true;
}

int CQtEditDragSource::RunDrag(const std::string& bytes, EcPoint& cursorAtEnd)
{
    auto* drag = new QDrag(m_source);
    drag->setMimeData(MakeMime(bytes, false));
    // exec blocks until the drop or cancel, with move offered as the default action.
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // The cursor is read after the drop, in the source widget's coordinates.
    const QPoint at = m_source->mapFromGlobal(QCursor::pos());
    cursorAtEnd = {at.x(), at.y()};
    // A move gives 2, a copy 1, and an ignored drop 0.
    return action == Qt::MoveAction ? 2 : action == Qt::CopyAction ? 1 : 0;
}
