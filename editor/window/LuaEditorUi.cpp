/*
 * Implements ILuaEditorUi on the desktop. File dialogs and ShellRun pass through to the shared
 * ::FileDialog and ::ShellRun helpers. Message boxes are window-modal QMessageBoxes whose pressed
 * standard button is mapped to the interface's Answer codes. The About box shows the given text
 * with a 32-pixel copy of the icon. DesktopUi sits in an anonymous namespace, so outside this file
 * it is reachable only through MakeDesktopLuaEditorUi.
 */
#include "editor/window/LuaEditorUi.h"

#include "foundation/core/FileDialog.h"
#include "foundation/core/FileHelpers.h"

#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>

namespace {

// A message box; a yes/no question takes an answer: Esc and the close box do
// nothing then (the program may still reject it).
class QuestionBox : public QMessageBox {
public:
    QuestionBox(QWidget* owner, bool answerRequired) : QMessageBox(owner), m_answerRequired(answerRequired) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Accepting the platform's Cancel key sequence here keeps QMessageBox from treating it as
        // a rejection, so a yes/no question stays open until Yes or No is pressed.
        if (m_answerRequired && e->matches(QKeySequence::Cancel)) {
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        // Ignoring the event keeps the box open when the title bar's close button is used, but
        // only for a question that requires an answer.
        if (m_answerRequired)
            e->ignore();
        else
            QMessageBox::closeEvent(e);
    }

private:
    bool m_answerRequired;
};

class DesktopUi : public ILuaEditorUi {
public:
    std::string FileDialog(QWidget* owner, bool open, const std::string& title, const std::string& ext,
                           const std::string& filter, const std::string& fileName) override
    {
        std::string folder;
        return ::FileDialog(title, ext, folder, filter, fileName, open, owner);
    }

    int MessageBox(QWidget* owner, const std::string& text, Buttons buttons) override
    {
        // Only the two-button question refuses Esc and the close box; a yes/no/cancel box lets
        // them through, and they come back below as kCancel.
        QuestionBox box(owner, buttons == kButtonsYesNo);
        box.setWindowModality(Qt::WindowModal);
        box.setWindowTitle(owner ? owner->windowTitle() : QString());
        box.setText(QString::fromStdString(text));
        if (buttons == kButtonsOk) {
            box.setStandardButtons(QMessageBox::Ok);
        } else {
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(buttons == kButtonsYesNo ? QMessageBox::Yes | QMessageBox::No
                                                            : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Questions get an information icon and stay above other windows; the plain OK box
            // gets neither.
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        }
        const int r = box.exec();
        if (r == QMessageBox::Yes)
            return kYes;
        if (r == QMessageBox::No)
            return kNo;
        return buttons == kButtonsOk ? kOk : kCancel;  // Cancel, Esc, the close box or rejected by the program
    }

    void About(QWidget* owner, const std::string& title, const std::string& text, const QIcon& icon) override
    {
        QMessageBox box(owner);
        box.setWindowModality(Qt::WindowModal);
        box.setWindowTitle(QString::fromStdString(title));
        box.setText(QString::fromStdString(text));
        box.setIconPixmap(icon.pixmap(32, 32));
        box.exec();
    }

    bool ShellRun(const std::string& fileOrUrl) override { return ::ShellRun(fileOrUrl, std::string()); }
};

} // namespace

std::unique_ptr<ILuaEditorUi> MakeDesktopLuaEditorUi() { return std::make_unique<DesktopUi>(); }
