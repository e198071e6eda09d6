/*
 * Tests that help requests go to the most recently created living HookHelpSystem. That hook opens
 * the first existing one of a topic page, a help index and the help file itself, and it reports
 * through the message handler when none exists. The fixture installs an opener and a message
 * handler that only record what they receive, so no viewer or dialog appears.
 */
#include "platform/help/help_hook.h"
#include "platform/widgets/message_dlg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class HelpTest : public ::testing::Test {
protected:
    HelpTest() {
        help::HookHelpSystem::SetOpenerForTesting([this](const QUrl& url) {
            opened.push_back(url.toLocalFile());
            return true;
        });
        wid::setMessageHandler([this](const wid::MessageRecord& m) {
            messages.push_back(m.text);
            return QMessageBox::Ok;
        });
    }
    // Both hooks capture this fixture, so empty functions replace them before it is destroyed and
    // no later test calls into it.
    ~HelpTest() override {
        help::HookHelpSystem::SetOpenerForTesting({});
        wid::setMessageHandler({});
    }
    // Creates an empty file under the temporary folder, making its parent folders first.
    void touch(const QString& relative) {
        const QString path = folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir folder;
    std::vector<QString> opened;
    std::vector<QString> messages;
};

TEST_F(HelpTest, MissingHelpIsSaidNotIgnored) {
    // Each failed call is expected to leave one message, so two are counted below and the second
    // names the help file.
    EXPECT_FALSE(help::ShowHelpTopic(14)) << "no hook installed";
    help::HookHelpSystem hook(folder.filePath("Scrivora.chm"));
    EXPECT_FALSE(help::ShowHelpTopic(14));
    // The requested topic is kept even though nothing could be opened.
    EXPECT_EQ(hook.lastTopic(), 14);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].contains("Scrivora.chm"));
}

TEST_F(HelpTest, TopicPagesComeFirstThenTheIndexThenTheFile) {
    help::HookHelpSystem hook(folder.filePath("Scrivora.chm"));
    // Only the help file exists at first, spelled in a different case from the hook's path, and
    // the test expects it to be found.
    touch("scrivora.CHM");
    EXPECT_TRUE(help::ShowHelpTopic(14));
    touch("Scrivora.help/index.html");
    EXPECT_TRUE(help::ShowHelpTopic(14));
    touch("Scrivora.help/698.html");
    EXPECT_TRUE(help::ShowHelpTopic(698));
    EXPECT_EQ(opened, (std::vector<QString>{folder.filePath("scrivora.CHM"),
                                            folder.filePath("Scrivora.help/index.html"),
                                            folder.filePath("Scrivora.help/698.html")}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(HelpTest, TheNewestLivingHookServes) {
    touch("Vaultix.chm");
    help::HookHelpSystem outer(folder.filePath("Scrivora.chm"));
    {
        help::HookHelpSystem inner(folder.filePath("Vaultix.chm"));
        EXPECT_TRUE(help::ShowHelpTopic(3));
    }
    // Once the inner hook is gone the outer one serves again, and its help file was never created.
    EXPECT_FALSE(help::ShowHelpTopic(3));
    EXPECT_EQ(opened, (std::vector<QString>{folder.filePath("Vaultix.chm")}));
}

} // namespace
