#include "canon.h"

#include "reader.h"
#include "run.h"

namespace canon {

std::string quote(const char *value) {
    std::string q = "\"";
    for (const char *p = value; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            char ref[8];
            std::snprintf(ref, sizeof ref, "&#x%X;", c);
            q += ref;
        } else {
            q += *p;
        }
    }
    return q + "\"";
}

bool canonicalize(std::FILE *in, const std::string &name, std::FILE *out, const Options &options,
                  std::string *error) {
    // The forms and subsets beside Canonical XML 1.0 of the whole document
    // are not built yet: refused rather than written wrong.
    if (options.form != Options::Form::Inclusive10 || !options.inclusivePrefixes.empty() ||
        options.hasSubtree || !options.idAttributes.empty() || options.envelopedSignature) {
        *error = name + ": only Canonical XML 1.0 of the whole document is written";
        return false;
    }
    Run run(name);
    Reader reader(run, out, options);
    bool ok = reader.read(in);
    if (!ok) *error = run.error();
    return ok;
}

} // namespace canon
