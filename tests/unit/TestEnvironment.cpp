// Sets up what start-up sets up (distances, hash table and keys) once for all unit tests.
#include <gtest/gtest.h>

#include "engine/HashT.h"
#include "frontend/globals.h"

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        fillDistances();
        hashTable.init(33554432);
    }
};

const ::testing::Environment* const engineEnvironment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
