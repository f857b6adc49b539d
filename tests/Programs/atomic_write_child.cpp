// A writer that never finishes, for the tests of the file helpers: it starts an atomic write of
// TARGET, puts some bytes into the temporary file, writes one byte to READY_FD and then waits until
// it is killed, so the test can kill it in the middle of a write.
//
// atomic_write_child TARGET READY_FD
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <cerrno>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: atomic_write_child TARGET READY_FD\n";
        return 2;
    }
    auto readyFd = Vorlen::Utilities::NumberText::ParseInt32(argv[2]);
    if (!readyFd) {
        std::cerr << "atomic_write_child: READY_FD must be a number\n";
        return 2;
    }
    Vorlen::Utilities::Files::AtomicFileWriter writer(argv[1]);
    // More than the writer's buffer, so the bytes are in the file and not only in memory.
    writer.Write(std::string(200000, 'x'));
    writer.Stream().flush();
    char byte = 1;
    ssize_t done;
    while ((done = ::write(*readyFd, &byte, 1)) < 0 && errno == EINTR) {
    }
    ::close(*readyFd);
    for (;;) {
        ::pause();
    }
}
