/*
 * Turns a MailMessage into text with CRLF line ends and hands it over by one of two routes chosen
 * in MakeMailer: a file in an outbox folder, or the standard input of a spawned program. Both
 * routes first go through FormatMessage, which refuses header values that could spill onto a
 * second line, so nothing is written or spawned for such a message. Failures to format, store,
 * start or finish surface as MailError.
 */
#include "lanternfig-service/Mailer.h"

#include "lanternfig-service/PasswordHasher.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <sodium.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Lanternfig::Service {

namespace {

namespace NumberText = Vorlen::Utilities::NumberText;

std::string Two(int value) {
    return NumberText::Format(static_cast<std::int64_t>(value), "00");
}

std::string RfcDate(std::int64_t now) {
    // The names are fixed English tables because a mail date must not follow the process's locale.
    // For now = 0 the result is "Thu, 01 Jan 1970 00:00:00 +0000".
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t time = static_cast<std::time_t>(now);
    std::tm utc{};
    gmtime_r(&time, &utc);
    return std::string(days[utc.tm_wday]) + ", " + Two(utc.tm_mday) + " " + months[utc.tm_mon] + " " +
           NumberText::Format(static_cast<std::int64_t>(utc.tm_year + 1900)) + " " + Two(utc.tm_hour) + ":" +
           Two(utc.tm_min) + ":" + Two(utc.tm_sec) + " +0000";
}

std::string CompactDate(std::int64_t now) {
    std::time_t time = static_cast<std::time_t>(now);
    std::tm utc{};
    gmtime_r(&time, &utc);
    // tm_mon counts from 0, so it needs the + 1 here, while RfcDate uses it directly as a table
    // index.
    return NumberText::Format(static_cast<std::int64_t>(utc.tm_year + 1900)) + Two(utc.tm_mon + 1) + Two(utc.tm_mday) +
           Two(utc.tm_hour) + Two(utc.tm_min) + Two(utc.tm_sec);
}

std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    // sodium_bin2hex also writes a terminating NUL, so 16 bytes need 33 characters; pop_back then
    // leaves the 32 digits.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    hex.pop_back();
    return hex;
}

bool IsOneLine(std::string_view text) {
    // Reading the bytes as unsigned lets UTF-8 text through; as signed chars, bytes from 0x80 up
    // would be negative and fail the < 0x20 test.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

// Writes all of `text` to `fd` with SIGPIPE blocked on this thread, so a program that exits
// early makes the write fail instead of killing the process.
bool WriteAll(int fd, std::string_view text) {
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool ok = true;
    while (!text.empty()) {
        // A pipe may take only part of the text, so the loop drops what was written and goes on
        // with the rest.
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    // A write to a pipe without a reader leaves SIGPIPE pending on this thread. It is taken off
    // with a zero time-out before the old mask returns; otherwise unblocking would deliver it and
    // could end the process.
    if (!ok) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE)) {
            timespec zero{0, 0};
            sigtimedwait(&pipeSignal, nullptr, &zero);
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

} // namespace

bool IsDeliverableAddress(std::string_view address) {
    if (address.empty() || address.size() > 254 || address.front() == '-') {
        return false;
    }
    std::size_t at = address.find('@');
    // "a@b" passes; "ab", "@b", "a@" and "a@b@c" do not.
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size() || address.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7f) {
            return false;
        }
        // strchr also matches the terminating NUL, but a zero byte has already been refused by the
        // control character test above.
        if (std::strchr("<>()[]\\,;:\"", c) != nullptr) {
            return false;
        }
    }
    return true;
}

std::string FormatMessage(const MailMessage& message, std::int64_t now, std::string_view messageId) {
    // A CR or LF in one of these values would begin a header of its own or end the header block
    // early. The recipient's check covers this too, as it refuses control characters.
    if (!IsOneLine(message.from) || !IsOneLine(message.subject) || !IsDeliverableAddress(message.to) || !IsOneLine(messageId)) {
        throw MailError("A mail header would not be a single line.");
    }
    std::string text;
    text += "From: " + message.from + "\r\n";
    text += "To: " + message.to + "\r\n";
    text += "Subject: " + message.subject + "\r\n";
    text += "Date: " + RfcDate(now) + "\r\n";
    text += "Message-ID: <" + std::string(messageId) + ">\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=utf-8\r\n";
    text += "Content-Transfer-Encoding: 8bit\r\n";
    text += "\r\n";
    for (std::string_view line : Vorlen::Utilities::Files::SplitLines(message.body)) {
        text += line;
        text += "\r\n";
    }
    return text;
}

OutboxMailer::OutboxMailer(std::filesystem::path folder) : folder(std::move(folder)) {}

void OutboxMailer::Deliver(const MailMessage& message, std::int64_t now) {
    EnsureSodium();
    std::string id = RandomHex(16);
    std::string text = FormatMessage(message, now, id + "@lanternfig");
    try {
        // Only a folder created here gets the restricted permissions; an existing one keeps those
        // it has.
        if (!std::filesystem::exists(folder)) {
            std::filesystem::create_directories(folder);
            // Reset messages carry a secret link: only the service's user reads them.
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        }
        // The date in front makes the names sort by time, to the second, and the random id keeps
        // messages of the same second apart. For now = 0 the name is "19700101000000-", 32 hex
        // digits and ".eml".
        Vorlen::Utilities::Files::WriteAllText(folder / (CompactDate(now) + "-" + id + ".eml"), text);
    } catch (const std::exception& error) {
        throw MailError(std::string("The message could not be put into the outbox: ") + error.what());
    }
}

SendmailMailer::SendmailMailer(std::vector<std::string> command, int timeoutSeconds)
    : command(std::move(command)), timeoutSeconds(timeoutSeconds) {
    // Must look at the member: the parameter of the same name has already been moved from.
    if (this->command.empty()) {
        throw std::invalid_argument("command must name a program");
    }
}

void SendmailMailer::Deliver(const MailMessage& message, std::int64_t now) {
    EnsureSodium();
    std::string text = FormatMessage(message, now, RandomHex(16) + "@lanternfig");

    std::vector<std::string> arguments = command;
    arguments.push_back("--");
    arguments.push_back(message.to);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // These pointers refer into the strings of `arguments`, which must stay unchanged until
        // the spawn is done.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int pipeFds[2];
    // With O_CLOEXEC the program does not inherit the pipe's own descriptors, only the copy dup2
    // makes as its standard input. If it held the write end as well, it would never see the end of
    // its input.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw MailError(std::string("Cannot start the mail program: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    pid_t child = 0;
    int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    // posix_spawnp returns its error number instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        ::close(pipeFds[1]);
        throw MailError(std::string("Cannot start the mail program: ") + std::strerror(rc));
    }
    // A failed write is only remembered here, so that the child is still waited for below. Closing
    // the write end afterwards is what tells the program that the message is complete.
    bool written = WriteAll(pipeFds[1], text);
    ::close(pipeFds[1]);

    // Wait for the program, but not beyond the time-out.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        // With WNOHANG the result is 0 while the program runs, so the loop asks again every 5 ms
        // until the deadline.
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            throw MailError(std::string("Lost the mail program: ") + std::strerror(errno));
        }
        // After the kill, a blocking waitpid collects the child, which would otherwise remain as a
        // zombie.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            throw MailError("The mail program did not finish in time.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Delivery counts only if the program took the whole text, exited by itself and returned 0;
    // death by a signal fails the WIFEXITED test.
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw MailError("The mail program failed.");
    }
}

std::unique_ptr<Mailer> MakeMailer(const std::vector<std::string>& sendmail, const std::filesystem::path& outbox,
                                   int timeoutSeconds) {
    // An empty command selects the outbox, so SendmailMailer's own check for emptiness is not
    // reached from here.
    if (!sendmail.empty()) {
        return std::make_unique<SendmailMailer>(sendmail, timeoutSeconds);
    }
    return std::make_unique<OutboxMailer>(outbox);
}

} // namespace Lanternfig::Service
