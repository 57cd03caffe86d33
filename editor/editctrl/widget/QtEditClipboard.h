#pragma once
// The edit control's clipboard and drag source on Qt: the control's bytes as
// Unicode text for other programs, and as they are in a format of our own, so
// a byte outside UTF-8 survives a cut and paste; the column format as a format
// of its own.

#include "editor/editctrl/EditPorts.h"

class QWidget;

class CQtEditClipboard : public IEditClipboard
{
public:
    static constexpr const char* kColumnFormat = "application/x-quillmont-column-select";
    static constexpr const char* kBytesFormat = "application/x-quillmont-edit-bytes";
    bool SetText(const std::string& bytes, bool columnFormat) override;
    bool HasText() const override;
    bool GetText(std::string& bytes, bool& column) const override;
};

class CQtEditDragSource : public IEditDragSource
{
public:
    explicit CQtEditDragSource(QWidget* source) : m_source(source) {}
    int RunDrag(const std::string& bytes, EcPoint& cursorAtEnd) override;

private:
    QWidget* m_source;
};
