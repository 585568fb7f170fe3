// The alignment conditions of detector QW and their catalog, written through
// the C++ interface: the same bytes as the qwAlignment tool writes with the C
// interface.  Element guards close each element, classID and the zero
// offsets are typed values, and a refused call ends the run with the tool's
// error line.
#include <cxw/cxw.hpp>

#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

// Every condition name, level by level: system, stations, boxes, layers,
// ladders.
std::vector<std::string> conditionNames() {
    const std::string qw = "QW";
    const std::vector<std::string> stations = {"T1", "T2", "T3"};
    const std::vector<std::string> boxes = {"Top", "Bottom", "Left", "Right"};
    const std::vector<std::string> layers = {"X1", "U", "V", "X2"};
    std::vector<std::string> ladders;
    for (int i = 1; i <= 7; ++i)
        ladders.push_back("Ladder" + std::to_string(i));

    std::vector<std::string> names = {qw + "System"};
    for (const auto &s : stations)
        names.push_back(qw + s);
    for (const auto &s : stations)
        for (const auto &b : boxes)
            names.push_back(qw + s + b + "Box");
    for (const auto &s : stations)
        for (const auto &b : boxes)
            for (const auto &l : layers)
                names.push_back(qw + s + b + "Layer" + l);
    for (const auto &s : stations)
        for (const auto &b : boxes)
            for (const auto &l : layers)
                for (const auto &d : ladders)
                    names.push_back(qw + s + b + "Layer" + l + d);
    return names;
}

// Follows each document on standard output.
void trailer() {
    std::cout << " \n" << std::flush << "\n" << std::flush;
}

} // namespace

int main() {
    try {
        const std::vector<std::string> names = conditionNames();
        cxw::Writer w;
        const cxw::Element zeda = w.declareElement("ZEDA"),
                           condition = w.declareElement("condition"),
                           paramVector = w.declareElement("paramVector"),
                           catalog = w.declareElement("catalog"),
                           conditionref = w.declareElement("conditionref");
        const cxw::Attribute name = w.declareAttribute("name"),
                             classID = w.declareAttribute("classID"),
                             type = w.declareAttribute("type"), href = w.declareAttribute("href");

        w.startDocument(std::cout);
        {
            auto root = w.element(zeda);
            w.addText("\n");
            for (const std::string &n : names) {
                {
                    auto c = w.element(condition);
                    w.addAttribute(classID, 6);
                    w.addAttribute(name, n);
                    for (const char *offset : {"dPosXYZ", "dRotXYZ"}) {
                        w.addText("\n    ");
                        // A leaf with its attributes and text in one call.
                        w.writeElementList(paramVector, {{name, offset}, {type, "double"}},
                                           {0.0, 0.0, 0.0});
                    }
                    w.addText("\n  ");
                }
                w.addText("\n  ");
            }
        }
        w.endDocument();
        trailer();

        w.startDocument(std::cout);
        {
            auto root = w.element(zeda);
            w.addText("\n");
            {
                auto c = w.element(catalog);
                w.addAttribute(name, "QW");
                w.addText("\n  ");
                for (const std::string &n : names) {
                    {
                        auto ref = w.element(conditionref);
                        w.addAttribute(href, "Alignment/Detectors.xml#" + n);
                    }
                    w.addText("\n  ");
                }
            }
            w.addText("\n");
        }
        w.endDocument();
        trailer();
        return std::cout ? 0 : 1;
    } catch (const cxw::Error &e) {
        std::cerr << "oops ERROR " << e.what() << "\n";
    } catch (const std::bad_alloc &) {
        std::cerr << "oops ERROR Memory allocation failed\n";
    }
    return 1;
}
