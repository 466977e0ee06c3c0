#pragma once
// The server-side functions a client may execute, by name. A handler gets the caller's account, the
// function's argument object and the open transaction, and returns the function's result object.
#include <functional>
#include <map>
#include <string>

#include "backend/api/Api.h"
#include "backend/storage/Storage.h"

namespace Korvane::Backend {

class Functions {
public:
    // Write handlers run in a write transaction, the others in a read transaction.
    enum class Access { Read, Write };
    using Handler = std::function<Api::Json(StorageTx&, const std::string& accountId, const Api::Json& argument)>;
    struct Entry {
        Access Kind;
        Handler Run;
    };

    void Add(std::string name, Access kind, Handler handler);
    // None for a name no function has.
    const Entry* Find(const std::string& name) const;

private:
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace Korvane::Backend
