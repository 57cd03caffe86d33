#pragma once
// Folders the tests reach through paths built in when the tree is configured
// (QM_DATA_DIR, QM_PLUGIN_DIR, QM_BROKEN_PLUGIN_DIR). An environment variable of
// the same name, when set, names the folder instead: test.sh's unprivileged pass
// runs copies of the test programs with copies of these folders, since that user
// may not reach the checkout.
#include <cstdlib>
#include <string>

inline std::string BuiltInPath(const char* variable, const char* builtIn)
{
    const char* set = std::getenv(variable);
    return set && *set ? set : builtIn;
}

// The shipped data folder, data/ of the checkout unless QM_DATA_DIR names a copy.
inline std::string ShippedData() { return BuiltInPath("QM_DATA_DIR", QM_DATA_DIR); }
