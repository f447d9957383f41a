// A probe child that follows a script instead of inspecting a module, for
// the parent side's tests. Started like the real child ("--vst3-probe",
// bundle, module), it reads the script from the bundle path, which names a
// plain file. The script is one command a line, ended by a line "--"; the
// bytes after that line are the payload:
//   write        sends the payload to the scan channel (standard input)
//   close        closes the scan channel
//   sleep <ms>   sleeps
//   exit <code>  exits with the code
//   signal <n>   dies by the signal (default action restored first)
// Without an exit or a signal the script ends with exit status 0.
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

bool send_all(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent =
            send(STDIN_FILENO, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

void sleep_ms(long ms) {
    timespec left{ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 90;
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t end = text.find("--\n");
    if (!in.good() && !in.eof()) return 91;
    if (end == std::string::npos) return 92;
    const std::string payload = text.substr(end + 3);
    std::istringstream commands(text.substr(0, end));
    std::string command;
    while (commands >> command) {
        if (command == "write") {
            if (!send_all(payload)) return 93;
        } else if (command == "close") {
            close(STDIN_FILENO);
        } else if (command == "sleep") {
            long ms = 0;
            commands >> ms;
            sleep_ms(ms);
        } else if (command == "exit") {
            int code = 0;
            commands >> code;
            return code;
        } else if (command == "signal") {
            int number = 0;
            commands >> number;
            signal(number, SIG_DFL);
            raise(number);
            return 94;
        } else {
            return 95;
        }
    }
    return 0;
}
