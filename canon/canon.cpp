/*
 * Checks the options, then lets a Reader turn the input into canonical output. A conflict in the
 * options ends the call before any input is read; later failures are collected in the Run that the
 * Reader is given, and copied to the caller.
 */
#include "canon.h"

#include "reader.h"
#include "run.h"

namespace canon {

std::string quote(const char *value) {
    std::string q = "\"";
    for (const char *p = value; *p != '\0'; ++p) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
        // taken for controls.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            char ref[8];
            // A line feed becomes &#xA;, so a message stays on one line; the longest result, such
            // as &#x1F;, fits with its terminator.
            std::snprintf(ref, sizeof ref, "&#x%X;", c);
            q += ref;
        } else {
            q += *p;
        }
    }
    return q + "\"";
}

std::string optionsError(const Options &options) {
    if (!options.inclusivePrefixes.empty() && options.form != Options::Form::Exclusive10)
        return "an InclusiveNamespaces PrefixList belongs to the exclusive form";
    for (const std::string &p : options.inclusivePrefixes)
        if (p != "#default" && (p.empty() || p.find_first_of(" \t\n\r:{}#") != std::string::npos))
            return "prefix " + quote(p.c_str()) + " is no NCName nor #default";
    for (const std::string &a : options.idAttributes) {
        size_t close = a.find('}');
        // "{urn:x}id" and "{}id" both leave "id"; an unclosed "{urn:x" stays whole and is refused
        // below.
        std::string local = a[0] == '{' && close != std::string::npos ? a.substr(close + 1) : a;
        if ((a[0] == '{' && close == std::string::npos) || local.empty() ||
            local.find_first_of("{}: \t\n\r") != std::string::npos)
            return "ID attribute " + quote(a.c_str()) +
                   " is not \"{namespace name}local\" or \"local\"";
    }
    if (!options.idAttributes.empty() && !options.hasSubtree)
        return "an ID attribute is of use only with a subtree ID";
    return "";
}

bool canonicalize(std::FILE *in, const std::string &name, std::FILE *out, const Options &options,
                  std::string *error) {
    std::string wrong = optionsError(options);
    if (!wrong.empty()) {
        *error = name + ": " + wrong;
        return false;
    }
    Run run(name);
    Reader reader(run, out, options);
    bool ok = reader.read(in);
    // *error is left untouched on success.
    if (!ok) *error = run.error();
    return ok;
}

} // namespace canon
