// A new caller's whole interview with the language file's defaults: each
// question's text and the keys typed after it ("\r" ends a line), the
// answers of scripts/demo.sh's caller.
#pragma once

#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::string, std::string>> newcallerinterview() {
    return {
        {"What is your address?", "Main Street 1\r"},
        {"What is your zipcode?", "1234 AB\r"},
        {"In which city do you live?", "Utrecht\r"},
        {"In which country do you live?", "Netherlands\r"},
        {"What is your password?", "secret99\r"},
        {"Please enter again", "secret99\r"},
        {"Are you male or female?", "2"},
        {"(DD/MM/YY)", "17/04/81\r"},
        {"Give your (voice)phonenumber:", "030-1234567\r"},
        {"Have you got a BBS yourself?", "N"},
        {"What do you hope to find here?", "Good files\r"},
        {"Where did you get this number?", "A friend\r"},
    };
}

// The same interview typed ahead in one go, as the door asks it of a caller
// with no graphics mode on record: yes to ANSI first, phone as the voice
// phone, no to switching back last.
inline std::string newcallertypedahead(const std::string& phone = "030-1234567") {
    std::string keys = "Y";
    for (const auto& [question, typed] : newcallerinterview())
        keys += question == "Give your (voice)phonenumber:" ? phone + "\r" : typed;
    return keys + "N";
}
