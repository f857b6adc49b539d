/*
 * Checks how a mail message becomes text and how two kinds of mailer hand it on. The formatting
 * tests compare FormatMessage's output directly, while the delivery tests run a mailer inside a
 * temporary folder and read back what it left there: files in an outbox folder, or the arguments
 * and input recorded by a small shell script. Nearly all of them start from one sample message and
 * change the field under test. The message time and, where the full text is compared, the message
 * id are passed in, so the expected dates and names are fixed.
 */
#include "lanternfig-service/Mailer.h"

#include "Support/TempDir.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace Lanternfig::Service;
namespace Files = Vorlen::Utilities::Files;

MailMessage Sample() {
    // The body uses bare \n line ends, so the \r\n in the expected texts shows the conversion.
    return MailMessage{"Lanternfig <no-reply@example.com>", "user@example.com", "Lanternfig password reset",
                       "Line one\n\nhttps://svc.example/reset?token=abc\n"};
}

TEST(MailerTest, MessageIsRfc5322WithCrlfLines) {
    // 2023-11-14 22:13:20 UTC, a Tuesday.
    std::string text = FormatMessage(Sample(), 1700000000, "id1@lanternfig");
    EXPECT_EQ(text,
              "From: Lanternfig <no-reply@example.com>\r\n"
              "To: user@example.com\r\n"
              "Subject: Lanternfig password reset\r\n"
              "Date: Tue, 14 Nov 2023 22:13:20 +0000\r\n"
              "Message-ID: <id1@lanternfig>\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "Line one\r\n"
              "\r\n"
              "https://svc.example/reset?token=abc\r\n");
}

TEST(MailerTest, HeadersCannotBeInjected) {
    MailMessage toInjection = Sample();
    toInjection.to = "user@example.com\r\nBcc: everyone@example.com";
    MailMessage subjectInjection = Sample();
    subjectInjection.subject = "Hello\nBcc: everyone@example.com";
    MailMessage fromInjection = Sample();
    fromInjection.from = "x\r\n";
    // Each message has one bad field: \r\n with a further header, a lone \n, and a \r\n with
    // nothing after it. All must be rejected with an error, not stripped and sent.
    for (const MailMessage& message : {toInjection, subjectInjection, fromInjection}) {
        EXPECT_THROW(FormatMessage(message, 0, "id"), MailError);
    }
}

TEST(MailerTest, DeliverableAddresses) {
    struct Case {
        const char* address;
        bool deliverable;
    };
    const std::vector<Case> cases = {
        {"user@example.com", true},
        {"first.last+tag@sub.example.org", true},
        {"o'brien@example.ie", true},
        {"", false},
        {"no-at-sign", false},
        {"@example.com", false},
        {"user@", false},
        {"two@at@example.com", false},
        {"-oQ/tmp/x@example.com", false},
        {"user@example.com, other@example.com", false},
        {"Name <user@example.com>", false},
        {"\"quoted\"@example.com", false},
        {"user@example.com\r\nBcc: x@y", false},
        {"semi;colon@example.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDeliverableAddress(c.address), c.deliverable) << c.address;
    }
    // 250 characters plus the 5 of "@x.io" make 255, in an otherwise ordinary address, so the
    // length alone must rule it out.
    EXPECT_FALSE(IsDeliverableAddress(std::string(250, 'a') + "@x.io"));
}

TEST(MailerTest, OutboxHoldsOneCompleteFilePerMessage) {
    TestSupport::TempDir dir;
    OutboxMailer outbox(dir / "outbox");
    outbox.Deliver(Sample(), 1700000000);
    MailMessage second = Sample();
    second.to = "other@example.com";
    // Same time as the first delivery, so both file names begin alike and the rest of the name has
    // to keep them apart.
    outbox.Deliver(second, 1700000000);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "outbox")) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 2u); // no temporary files left behind
    std::sort(files.begin(), files.end());
    std::vector<std::string> recipients;
    for (const auto& file : files) {
        EXPECT_EQ(file.extension(), ".eml");
        EXPECT_EQ(file.filename().string().rfind("20231114221320-", 0), 0u) << file;
        std::string text = Files::ReadAllText(file);
        EXPECT_NE(text.find("\r\n\r\nLine one\r\n"), std::string::npos);
        recipients.push_back(text.substr(text.find("To: ") + 4, text.find("\r\n", text.find("To: ")) - text.find("To: ") - 4));
    }
    // The part of the file name after the time promises no order, so the recipients are sorted
    // before comparing.
    std::sort(recipients.begin(), recipients.end());
    EXPECT_EQ(recipients, (std::vector<std::string>{"other@example.com", "user@example.com"}));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "outbox").c_str(), &info), 0);
    // The mask drops the file type bits from st_mode; what remains must give access to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(MailerTest, OutboxThatCannotBeWrittenFails) {
    TestSupport::TempDir dir;
    Files::WriteAllText(dir / "not-a-folder", "x");
    // Construction stands outside EXPECT_THROW: a path that cannot be a folder is reported by
    // Deliver.
    OutboxMailer outbox(dir / "not-a-folder");
    EXPECT_THROW(outbox.Deliver(Sample(), 0), MailError);
}

class SendmailTest : public ::testing::Test {
protected:
    // A stand-in mail program: records its arguments and standard input, then exits with `code`.
    std::filesystem::path Program(const std::string& body) {
        // The path is the same on every call, so a new script replaces the previous one; use each
        // before making the next.
        std::filesystem::path script = dir / "fake-sendmail";
        Files::WriteAllText(script, "#!/bin/sh\n" + body);
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return script;
    }
    TestSupport::TempDir dir;
};

TEST_F(SendmailTest, ProgramGetsRecipientAsSeparateArgumentAndMessageOnStandardInput) {
    std::filesystem::path args = dir / "args";
    std::filesystem::path input = dir / "input";
    auto program = Program("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + args.string() + "'; done\ncat > '" +
                           input.string() + "'\n");
    MailMessage message = Sample();
    // Quote and dollar characters reach the program as they are: no shell runs in between.
    message.to = "o'brien$HOME@example.com";
    SendmailMailer mailer({program.string(), "-i"}, 5);
    mailer.Deliver(message, 1700000000);
    // One line per argument, so a split recipient would show up as extra lines. The "--" ends the
    // options, so what follows is read as an address.
    EXPECT_EQ(Files::ReadAllText(args), "-i\n--\no'brien$HOME@example.com\n");
    std::string text = Files::ReadAllText(input);
    EXPECT_EQ(text.rfind("From: Lanternfig <no-reply@example.com>\r\nTo: o'brien$HOME@example.com\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nDate: Tue, 14 Nov 2023 22:13:20 +0000\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\n\r\nLine one\r\n\r\nhttps://svc.example/reset?token=abc\r\n")) << text;
}

TEST_F(SendmailTest, FailingOrHangingProgramFailsTheDelivery) {
    // Reads all its input first, so only the exit status 75 can signal the failure.
    auto failing = Program("cat > /dev/null\nexit 75\n");
    EXPECT_THROW(SendmailMailer({failing.string()}, 5).Deliver(Sample(), 0), MailError);
    auto early = Program("exit 0\n"); // never reads its input, which is larger than a pipe holds
    MailMessage big = Sample();
    big.body = std::string(1 << 20, 'x');
    // The program exits with 0, so the error has to come from the message not being taken in full.
    EXPECT_THROW(SendmailMailer({early.string()}, 5).Deliver(big, 0), MailError);
    // With exec, sleep takes over the shell's process, so the mailer's child is the sleeper
    // itself, not a shell waiting for it.
    auto hanging = Program("exec sleep 30\n");
    EXPECT_THROW(SendmailMailer({hanging.string()}, 1).Deliver(Sample(), 0), MailError);
    EXPECT_THROW(SendmailMailer({(dir / "missing").string()}, 1).Deliver(Sample(), 0), MailError);
}

} // namespace
