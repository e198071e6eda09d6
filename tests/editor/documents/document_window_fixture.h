#pragma once

#include "editor/documents/document_categories.h"
#include "editor/documents/form_child.h"
#include "platform/richtext/editor.h"
#include "tests/editor/main/main_window_fixture.h"
#include "tests/support/dialog_answerer.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

// A shown main window in a program folder of its own (data functions off, so the category
// folders lie under the program folder), with helpers for documents and their dialogs.
class DocumentWindowFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        window = makeWindow();
        window->DefaultAuthor = QStringLiteral("Dr Ann Lee");
        window->show();
        messages.clear();
    }

    void TearDown() override {
        // Whatever is still open goes without questions.
        for (QMdiSubWindow* sub : window->MdiArea()->subWindowList())
            if (auto* child = qobject_cast<TformChild*>(sub->widget()))
                child->Modified = false;
        window.reset();
        MainWindowFixture::TearDown();
    }

    QString dataFolder(const QString& category) const {
        return CategoryFolder(window->DataPath, category);
    }

    TformChild* newDocument(const QString& text = QString()) {
        window->sbtnNewClick();
        TformChild* child = window->ActiveChild();
        if (child && !text.isEmpty())
            QTest::keyClicks(child->wpLetter, text);
        return child;
    }

    static QAction* entry(QWidget& main, const char* name) {
        return main.findChild<QAction*>(QString::fromLatin1(name));
    }

    static QString panel(TformChild* child, const char* name) {
        return child->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    static QString text(TformChild* child) { return child->wpLetter->document().plainText(); }

    int documentCount() const { return int(window->MdiArea()->subWindowList().size()); }

    // Closes the active document window and lets the deferred deletes run.
    void closeActive() {
        window->CloseDocument1Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The Save As dialog: a name and a category, then Save.
    static DialogAnswerer::Handler saveAs(const QString& name, const QString& category) {
        return [name, category](QDialog& dialog) {
            auto* type = dialog.findChild<QComboBox*>(QStringLiteral("cbFileType"));
            type->setCurrentIndex(type->findText(category));
            dialog.findChild<QLineEdit*>(QStringLiteral("edFilename"))->setText(name);
            clickButton(dialog, "btnSave");
        };
    }

    // Document Information: title and subject, then OK.
    static DialogAnswerer::Handler information(const QString& title, const QString& subject) {
        return [title, subject](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("edTitle"))->setText(title);
            dialog.findChild<QLineEdit*>(QStringLiteral("edSubject"))->setText(subject);
            clickButton(dialog, "btnOK");
        };
    }

    std::unique_ptr<TformSKWMain> window;
};
