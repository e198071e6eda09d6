// Every window and dialog of the editor that a user can reach, walked with hostile input: the
// program must live through it, and its event guard must catch nothing.
#include "editor/documents/form_child.h"
#include "editor/login/form_security_ques.h"
#include "editor/login/form_sk_user_login.h"
#include "editor/login/login_session.h"
#include "editor/merge/form_criteria.h"
#include "editor/merge/form_prep.h"
#include "editor/merge/form_replace.h"
#include "library/controls/cp_db_lookup_combo.h"
#include "library/controls/tab_list_box.h"
#include "library/data/browse_db_list.h"
#include "library/data/cp_data_module.h"
#include "library/data/data_not_found.h"
#include "platform/richtext/editor.h"
#include "tests/editor/main/main_window_fixture.h"
#include "tests/support/hostile_input_sweep.h"
#include "tests/support/small_demo.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// Builds a small demo practice and points the root data path at it. It then opens the main window
// on the demo's first practice as user ADMIN; if the window finds no data, the fixture's collected
// texts explain why.
class HostileInput : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(BuildSmallDemo(demoDir, demo));
        placeFile(QStringLiteral("Zv.exe"));
        RegWriteString(sys::RegistryRoot::CurrentUser, "Software\\Clinova", "Root Data Path",
                       demo->rootFolder());
        window = makeWindow({QString(), demo->practiceFolder(0), "ADMIN", "ADMIN001"});
        window->show();
        ASSERT_TRUE(window->DataAvailable) << texts().join('|').toStdString();
    }
    void TearDown() override {
        // Each open document is marked unmodified first, so nothing is left waiting to be saved
        // when the window is destroyed.
        if (window)
            for (QMdiSubWindow* sub : window->MdiArea()->subWindowList())
                if (auto* child = qobject_cast<TformChild*>(sub->widget()))
                    child->Modified = false;
        window.reset();
        // Objects given deleteLater during the test are destroyed here, before the base fixture
        // tears down what they may still use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowFixture::TearDown();
    }

    // Declared first, so it is destroyed last, after the demo and the window that use its files.
    std::unique_ptr<QTemporaryDir> demoDir;
    std::unique_ptr<tools::DemoPractice> demo;
    std::unique_ptr<TformSKWMain> window;
};

TEST_F(HostileInput, EveryWindowOfTheEditorLivesThroughIt) {
    HostileInputSweep sweep;
    // The main window with a document, then what its menus open, each with a document to act
    // on; the practice change comes last, as it changes what the others work on.
    const char* const entries[] = {"FileOpenItem",
                                   "ProgramOp1",
                                   "SaveAs1",
                                   "ImportFile2",
                                   "DocumentInformation1",
                                   "MergeandPrint1",
                                   "PreviewDocument1",
                                   "PrintDocument1",
                                   "PrinterSetup1",
                                   "MakeBackup1",
                                   "RestoreBackup1",
                                   "Find1",
                                   "Replace1",
                                   "Goto1",
                                   "mniZoom",
                                   "mniInsertField",
                                   "Picture2",
                                   "Template1",
                                   "Symbol1",
                                   "Font2",
                                   "Paragraph2",
                                   "ParagraphBorder2",
                                   "PageLayout2",
                                   "mniCheckSpelling",
                                   "mniChangePractice"};
    window->sbtnNewClick();
    // The main window itself is walked with a new document open.
    sweep.walk(window.get(), QStringLiteral("formSKWMain"));
    for (const char* name : entries) {
        // An earlier entry may have closed the active document, so a fresh one is made before each
        // action.
        if (!window->ActiveChild())
            window->sbtnNewClick();
        // The documents typed into are given up, or the practice change would keep them.
        for (QMdiSubWindow* sub : window->MdiArea()->subWindowList())
            if (auto* child = qobject_cast<TformChild*>(sub->widget()))
                child->Modified = false;
        // Actions are found by object name; a missing one fails the test and stops it there.
        auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        // Each action is triggered inside run, and the names checked at the end show which windows
        // it must have reached.
        sweep.run([action] { action->trigger(); });
    }

    // The fill-in window of a template, on a document with its marks.
    window->sbtnNewClick();
    TformChild* child = window->ActiveChild();
    ASSERT_NE(child, nullptr);
    // Two marks are typed so the fill-in window has more than one place to replace.
    QTest::keyClicks(child->wpLetter, QStringLiteral("Dear [Template Fillin], [Template Fillin]"));
    sweep.run([child] {
        // Made without a parent and shown directly; it is expected to appear in the walked names
        // as formReplace.
        auto* fillIn = new TformReplace;
        fillIn->SetSearchText(QStringLiteral("[Template Fillin]"));
        fillIn->SetChild(child);
        fillIn->show();
    });

    // The login window, the Letter Wizard on its pages and its filter dialog.
    TcpDataModule* data = window->SessionData();
    ASSERT_NE(data, nullptr);
    sweep.run([&] {
        // Built on the stack inside run, so the login window is gone when run returns.
        TformSKUserLogin login(*data, window.get());
        login.ShowLogin(false, data->AdsConnection, true);
    });
    db::Connection practice;
    practice.setPath(demo->practiceFolder(0));
    // The wizard gets its own connection to the first practice folder. It is then driven to a file
    // type, the first file and the choice walked as one patient and case.
    TFormPrep wizard(&practice);
    wizard.DataPath = demo->practiceFolder(0);
    wizard.FormShow();
    wizard.fileTypes->button(4)->click();
    wizard.lbFiles->setCurrentRow(0);
    wizard.btnNext1->click();
    wizard.howSelect->button(3)->click();
    // A chart that is there, so that its case box takes input too.
    db::Table cases(&practice);
    cases.setTableName(QStringLiteral("ZVCAS"));
    cases.open();
    // The chart number comes from the first row of ZVCAS. Tab moves the focus out of the lookup,
    // after which the case lookup must be enabled, or the walk would miss its input.
    wizard.lucChartNumberSingle->setText(cases.fieldByName("Chart Number").asString());
    QTest::keyClick(wizard.lucChartNumberSingle->editor(), Qt::Key_Tab);
    ASSERT_TRUE(wizard.lucCaseNumberSingle->isEnabled());
    sweep.walk(&wizard, QStringLiteral("TFormPrep: one patient and case"));
    wizard.show();
    // Back on the second page, the first selection option followed by Next reaches the list page.
    wizard.nbWizard->setCurrentIndex(1);
    wizard.howSelect->button(0)->click();
    wizard.btnNext->click();
    sweep.walk(&wizard, QStringLiteral("TFormPrep: the list"));
    // The wizard is shown again before each click, since an earlier walk or dialog may have hidden
    // it.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(wizard.btnChoose),
                                    static_cast<QAbstractButton*>(wizard.sbLocate)}) {
        wizard.show();
        sweep.run([button] { button->click(); });
    }

    // The login's security question and warning, and the start-up's data folder dialogs.
    TformSecurityQues question(window.get());
    question.SetQuestion(QStringLiteral("First pet?"), QStringLiteral("Rex"));
    sweep.walk(&question, QStringLiteral("formSecurityQues"));
    sweep.run([] { ShowSecurityWarning(QStringLiteral("ACCESS DENIED")); });
    TFormDataNotFound notFound(window.get());
    sweep.walk(&notFound, QStringLiteral("FormDataNotFound"));
    TFormDBBrowse browse(window.get());
    browse.SetPath(demo->rootFolder());
    sweep.walk(&browse, QStringLiteral("FormDBBrowse"));

    // Every window name the sweep must have walked, so a menu entry that opened nothing, or a
    // different window, shows up as a missing name.
    const QStringList expected{
        "formSKWMain",      "formSelectDataField", "formOpenF",        "formProgOpt",
        "FormSaveAs",       "formImport",          "formDocumentInfo", "TFormPrep",
        "TFormPPrev",       "FindDialog",          "ReplaceDialog",    "formGoto",
        "formZoom",         "formOpenPicture",     "formOpenTemplate", "FormdbcustomList",
        "SymbolDialog",     "FontDialog",          "ParagraphDialog",  "BorderDialog",
        "PageDialog",       "SpellDialog",         "formOpenDatabase", "formSKUserLogin",
        "TFormCriteria",    "wwLocateDialog1",     "formSecurityQues", "frmSecWarning",
        "FormDataNotFound", "FormDBBrowse",        "formReplace"};
    for (const QString& kind : expected)
        EXPECT_TRUE(sweep.walked.contains(kind)) << kind.toStdString();
    // Anything the event guard caught during the whole sweep fails the test, listed one per line.
    EXPECT_TRUE(sweep.caught.isEmpty()) << sweep.caught.join('\n').toStdString();
}

} // namespace
