// The grant table generator refuses capability files that would grant something unintended.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Holds what one generator run left behind. exit_code stays -1 when the program could not be
// started or did not end by itself, so it can't be mistaken for the 1 that the refusal cases
// expect.
struct Outcome {
    int exit_code;
    std::string output;
};

// Writes the text as capability.json into a fresh temporary folder, runs the generator on it
// through the shell and collects what it prints. The 2>&1 at the end of the command matters: popen
// reads standard output alone, and the error messages must be found there too.
Outcome run_generator(const std::string& capability) {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and not a literal.
    std::string folder_pattern = (fs::temp_directory_path() / "lirn-grants-XXXXXX").string();
    const fs::path folder = mkdtemp(folder_pattern.data());
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the generator opens it.
    std::ofstream(folder / "capability.json") << capability;
    const std::string command = std::string(LIRN_GRANT_TABLE_GEN) + " --host " +
                                LIRN_PERMISSIONS_DIR "/host.json --catalogue " +
                                LIRN_PERMISSIONS_DIR "/framework.json --out '" +
                                (folder / "out.cpp").string() + "' '" +
                                (folder / "capability.json").string() + "' 2>&1";
    Outcome outcome{-1, {}};
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
            outcome.output += buffer;
        }
        // pclose waits for the command and returns a wait status, not the exit code; an exit with
        // 1 has to be unpacked by WEXITSTATUS, and a death by signal becomes -1.
        const int status = pclose(pipe);
        outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::remove_all(folder);
    return outcome;
}

TEST(GrantTableGenerator, RefusesWhatWouldGrantSomethingUnintended) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"identifier": "x", "windows": ["main"], "permissions": ["core:window:allow-fly"]})",
         "unknown permission \"core:window:allow-fly\""},
        {R"({"identifier": "x", "windows": ["main"], "permissions": ["allow-everything"]})",
         "unknown permission \"allow-everything\""},
        {R"({"identifier": "x", "windows": ["snip-[0-9]*"], "permissions": ["core:default"]})",
         "\"snip-[0-9]*\" is not a valid window-label pattern"},
        {R"({"identifier": "x", "windows": [], "permissions": ["core:default"]})",
         "at least one window pattern"},
        {R"({"identifier": "x", "windows": ["main"], "permissions": ["core:window:deny-close"]})",
         "denies window:close"},
        {R"({"identifier": "x", "windows": ["main"],
             "permissions": [{"identifier": "core:window:allow-close", "allow": [{"path": "/"}]}]})",
         "\"core:window:allow-close\" takes no scope"},
        {R"({"identifier": "x", "windows": ["main"], "permissions": [)", "capability.json"},
    };
    for (const auto& [capability, message] : cases) {
        const Outcome outcome = run_generator(capability);
        EXPECT_EQ(outcome.exit_code, 1) << capability;
        EXPECT_NE(outcome.output.find(message), std::string::npos) << capability << "\n"
                                                                   << outcome.output;
    }
    // The counterpart to the refusals: a well-formed file passes with the same command line, so
    // the failures above come from the capability text and not from the set-up. It also shows a
    // scope accepted on fs:scope, while the same kind of scope on core:window:allow-close is
    // refused.
    const Outcome good = run_generator(
        R"({"identifier": "x", "windows": ["main"], "permissions": ["core:default",
            {"identifier": "fs:scope", "allow": [{"path": "$HOME/x/**"}]}]})");
    EXPECT_EQ(good.exit_code, 0) << good.output;
}

}  // namespace
