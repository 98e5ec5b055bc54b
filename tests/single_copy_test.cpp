// The single-copy lock between processes, without a display: which process
// a second copy signals, and when it refuses to start. Other processes are
// forked children that lock the file (or write into it) the way a case
// needs and then wait to be told to end; one left with the signal's default
// action dies of it, so its exit status tells whether it was signalled. A
// child that runs as a real copy takes the lock with TakeSingleCopyLock and
// reports whether its window was asked for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/internal.h"
#include "platform/single_copy_posix.h"
#include "platform/platform.h"

namespace {

constexpr int kChildWaitMs = 10000;  // a child left waiting this long gives up
constexpr int kGaveUpStatus = 3;     // the exit status of a child that gave up waiting
constexpr int kNotAskedStatus = 4;   // a running copy whose window was never asked for
constexpr int kFailedStatus = 5;     // a child that could not set itself up

// How a child holds the lock file, or what it leaves in it.
enum class Hold {
    WholeFileWrite,  // as a running copy holds it, but not through TakeSingleCopyLock
    WholeFileRead,   // a shared lock over the whole file
    FirstByteWrite,  // a write lock on the first byte only
    TailWrite,       // a write lock from the second byte to the end
    Flock,           // flock(LOCK_EX): the other kind of lock, which record locks ignore
    PidInFile,       // no lock at all; its process id written into the file
    RunningCopy,     // TakeSingleCopyLock, as the game's start-up calls it
};

std::string runtimeFolder;  // this run's XDG_RUNTIME_DIR

std::string LockPath() {
    return runtimeFolder + "/solmeto.lock";
}

std::string ReadLockFile() {
    std::ifstream in(LockPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Blocks until the other end of the pipe closes; false after kChildWaitMs.
bool WaitForEnd(int fd) {
    pollfd wait{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&wait, 1, kChildWaitMs);
        if (ready > 0) {
            char byte = 0;
            return read(fd, &byte, 1) == 0;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

bool TakeRecordLock(int fd, short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return fcntl(fd, F_SETLK, &lock) == 0;
}

// The body of a child: holds the file as told, says it is ready with one
// byte on `ready`, and ends when `end` closes.
[[noreturn]] void RunChild(Hold hold, int ready, int end) {
    if (hold == Hold::RunningCopy) {
        if (!TakeSingleCopyLock()) {
            _exit(kFailedStatus);
        }
    } else {
        signal(kRaiseSignal, SIG_DFL);  // a signal, if one comes, ends this child
        const int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        bool held = fd >= 0;
        switch (hold) {
            case Hold::WholeFileWrite:
                held = held && TakeRecordLock(fd, F_WRLCK, 0, 0);
                break;
            case Hold::WholeFileRead:
                held = held && TakeRecordLock(fd, F_RDLCK, 0, 0);
                break;
            case Hold::FirstByteWrite:
                held = held && TakeRecordLock(fd, F_WRLCK, 0, 1);
                break;
            case Hold::TailWrite:
                held = held && TakeRecordLock(fd, F_WRLCK, 1, 0);
                break;
            case Hold::Flock:
                held = held && flock(fd, LOCK_EX | LOCK_NB) == 0;
                break;
            case Hold::PidInFile: {
                const std::string pid = std::to_string(getpid()) + "\n";
                held = held && ftruncate(fd, 0) == 0 &&
                       write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
                break;
            }
            case Hold::RunningCopy:
                break;
        }
        if (!held) {
            _exit(kFailedStatus);
        }
    }
    const char byte = 1;
    if (write(ready, &byte, 1) != 1) {
        _exit(kFailedStatus);
    }
    if (!WaitForEnd(end)) {
        _exit(kGaveUpStatus);
    }
    if (hold == Hold::RunningCopy && !TakeRaiseRequest()) {
        _exit(kNotAskedStatus);
    }
    _exit(0);
}

// A forked child holding the lock file one way, until Finish.
class Child {
public:
    explicit Child(Hold hold) {
        int readyPipe[2];
        int endPipe[2];
        if (pipe(readyPipe) != 0 || pipe(endPipe) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            close(readyPipe[0]);
            close(endPipe[1]);
            RunChild(hold, readyPipe[1], endPipe[0]);
        }
        close(readyPipe[1]);
        close(endPipe[0]);
        endFd = endPipe[1];
        char byte = 0;
        ready = pid > 0 && read(readyPipe[0], &byte, 1) == 1;
        close(readyPipe[0]);
    }
    ~Child() { Finish(); }

    // Tells the child to end and returns how it ended: its exit status, or
    // 128 plus the signal that ended it.
    int Finish() {
        if (endFd >= 0) {
            close(endFd);
            endFd = -1;
        }
        if (pid > 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
            howItEnded = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        }
        return howItEnded;
    }

    pid_t pid = -1;
    bool ready = false;  // the child holds the file as told

private:
    int endFd = -1;
    int howItEnded = -1;
};

constexpr int kSignalledStatus = 128 + kRaiseSignal;  // how a signalled bystander ends

class SingleCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        unlink(LockPath().c_str());  // each case starts without a lock file
    }
    void TearDown() override { ReleaseSingleCopyLock(); }
};

struct HoldCase {
    const char* name;
    Hold hold;
    bool taken;     // TakeSingleCopyLock's answer while the child holds the file
    int childEnds;  // how the child ends afterwards
};

// Only the process the kernel names as holding the whole file write-locked
// is signalled and keeps a second copy from starting; a lock of any other
// shape, or a process id in the file, makes nobody a running copy.
TEST_F(SingleCopyTest, OnlyTheHolderOfTheWholeFileWriteLockIsSignalled) {
    const HoldCase cases[] = {
        {"whole-file write lock", Hold::WholeFileWrite, false, kSignalledStatus},
        {"a running copy", Hold::RunningCopy, false, 0},
        {"whole-file read lock", Hold::WholeFileRead, true, 0},
        {"write lock on the first byte", Hold::FirstByteWrite, true, 0},
        {"write lock past the first byte", Hold::TailWrite, true, 0},
        {"flock", Hold::Flock, true, 0},
        {"its process id in the file, no lock", Hold::PidInFile, true, 0},
    };
    for (const HoldCase& entry : cases) {
        unlink(LockPath().c_str());
        Child child(entry.hold);
        ASSERT_TRUE(child.ready) << entry.name;
        EXPECT_EQ(TakeSingleCopyLock(), entry.taken) << entry.name;
        ReleaseSingleCopyLock();
        EXPECT_EQ(child.Finish(), entry.childEnds) << entry.name;
    }
}

// A process id left in the file names nobody, even while a copy runs: the
// process it names is never signalled, the running copy is, and nothing is
// written into the file.
TEST_F(SingleCopyTest, AProcessIdInTheFileIsNeverSignalled) {
    Child named(Hold::PidInFile);
    ASSERT_TRUE(named.ready);
    const std::string written = ReadLockFile();
    ASSERT_EQ(written, std::to_string(named.pid) + "\n");
    Child copy(Hold::RunningCopy);
    ASSERT_TRUE(copy.ready);
    EXPECT_FALSE(TakeSingleCopyLock());
    EXPECT_EQ(copy.Finish(), 0) << "the running copy was not asked for its window";
    EXPECT_EQ(named.Finish(), 0) << "the process named in the file was signalled";
    EXPECT_EQ(ReadLockFile(), written);

    // With the copy gone the lock is free, and taking it writes nothing either.
    EXPECT_TRUE(TakeSingleCopyLock());
    EXPECT_EQ(ReadLockFile(), written);
}

// What a second copy relies on: while this process holds the lock, another
// process cannot take it, and the kernel names this one as the holder of a
// write lock over the whole file. The other process opens the file itself:
// this one never opens it again, since closing any descriptor of the file
// would let its lock go.
TEST_F(SingleCopyTest, TheKernelNamesTheHolder) {
    ASSERT_TRUE(TakeSingleCopyLock());
    const pid_t self = getpid();
    const pid_t asker = fork();
    if (asker == 0) {
        const int fd = open(LockPath().c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool refused = fd >= 0 && !TakeRecordLock(fd, F_WRLCK, 0, 0);
        const bool named = refused && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_WRLCK &&
                           lock.l_start == 0 && lock.l_len == 0 && lock.l_pid == self;
        _exit(named ? 0 : 1);
    }
    ASSERT_GT(asker, 0);
    int status = -1;
    ASSERT_EQ(waitpid(asker, &status, 0), asker);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string folderTemplate = "/tmp/solmeto-single-copy-XXXXXX";
    const char* folder = mkdtemp(folderTemplate.data());
    if (folder == nullptr) {
        return 1;
    }
    runtimeFolder = folder;
    setenv("XDG_RUNTIME_DIR", folder, 1);
    SetLogFileEnabled(0);  // the foreign locks are expected here
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    unlink(LockPath().c_str());
    rmdir(runtimeFolder.c_str());
    return result;
}
