// What the shell has a window's web view run in its pages, apart from the
// pages' own scripts. A backend carries these out as given: which documents
// get which script, and what is called in them, is decided in the shell.
#pragma once

#include <map>
#include <string>

namespace shell {

// A script that goes into the top frame's documents (never a frame's) whose
// address the engine's pattern matches, as each document starts, before
// any of the page's own scripts run.
struct PageScript {
    // The isolated world it runs in: it shares the document with the page's
    // scripts but none of their variables, and only it can reach the message
    // handler registered for that world.
    std::string world;
    std::string pattern;  // "scheme://host/*"
    std::string source;
};

// A call of a function in the committed top document, in the world of one
// of the scripts above, which defines the function.
struct PageCall {
    std::string world;
    // The body of the function; it reads the arguments by their names, and
    // they go in as values, never as script text.
    std::string body;
    std::map<std::string, std::string> arguments;
};

}  // namespace shell
