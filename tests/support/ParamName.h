// Test names for parameterised suites made from each parameter's printed form (its PrintTo),
// so a listing and a failure say which case ran instead of a byte dump or a bare index.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct ParamName {
    template <class T>
    std::string operator()(const testing::TestParamInfo<T>& info) const
    {
        std::string name;
        for (char c : testing::PrintToString(info.param)) {
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        while (!name.empty() && name.back() == '_')
            name.pop_back();
        return name.empty() ? std::to_string(info.index) : name;
    }
};
