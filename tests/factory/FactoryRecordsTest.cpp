// Reads the built bundle's factory with the VST3 SDK's own module loader, as a host does.
#include <gtest/gtest.h>

#include "pluginterfaces/base/ipluginbase.h"
#include "WithBuiltModule.h"

#include <array>
#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
using Bytes = std::array<unsigned char, 16>;

// Class identifier bytes from four words, in the byte order of this platform's SDK.
Bytes classId (uint32 w1, uint32 w2, uint32 w3, uint32 w4)
{
    // Words 3 and 4 are always stored big-endian. With COM_COMPATIBLE, word 1 is stored
    // little-endian and word 2 as its upper 16 bits then its lower 16 bits, each half
    // little-endian: 0xABCDEF01 becomes 01 EF CD AB; otherwise it is AB CD EF 01.
    Bytes b {};
    const auto bigEndian = [&b] (int at, uint32 w)
    {
        for (int i = 0; i < 4; ++i)
            b[(size_t) (at + i)] = (unsigned char) (w >> (24 - 8 * i));
    };
#if COM_COMPATIBLE
    for (int i = 0; i < 4; ++i)
        b[(size_t) i] = (unsigned char) (w1 >> (8 * i));
    b[4] = (unsigned char) (w2 >> 16);
    b[5] = (unsigned char) (w2 >> 24);
    b[6] = (unsigned char) w2;
    b[7] = (unsigned char) (w2 >> 8);
#else
    bigEndian (0, w1);
    bigEndian (4, w2);
#endif
    bigEndian (8, w3);
    bigEndian (12, w4);
    return b;
}

// Words 3 and 4 hold four ASCII letters each, so bytes 8 to 15 of both identifiers spell them.
constexpr uint32 kManufacturer = 0x51756C6C; // Qull
constexpr uint32 kPlugin = 0x566E646C;       // Vndl

struct ExpectedClass
{
    const char* category;
    Bytes cid;
};

// Listed in factory order: index 0 is the audio component, 1 the controller.
const ExpectedClass expectedClasses[] = {
    { "Audio Module Class", classId (0xABCDEF01, 0x9182FAEB, kManufacturer, kPlugin) },
    { "Component Controller Class", classId (0xABCDEF01, 0x1234ABCD, kManufacturer, kPlugin) },
};

// Narrows each UTF-16 unit to one char.
std::string fromUtf16 (const char16* text)
{
    std::string s;
    for (; *text != 0; ++text)
        s += (char) *text; // every expected text is ASCII
    return s;
}

// Copied into an array so EXPECT_EQ can compare and print the 16 bytes.
Bytes bytesOf (const TUID tuid)
{
    Bytes b {};
    std::memcpy (b.data(), tuid, 16);
    return b;
}

class FactoryRecords : public WithBuiltModule<testing::Test>
{
protected:
    // A raw pointer borrowed from the fixture's module, used only within a test.
    IPluginFactory* factory() const { return module->getFactory().get().get(); }
};
} // namespace

TEST_F (FactoryRecords, FactoryInfo)
{
    // Zero-initialised, so a field the factory leaves alone reads as an empty string.
    PFactoryInfo info {};
    ASSERT_EQ (factory()->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Copper Lane Audio");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    // 16 is the SDK's kUnicode factory flag, which the Unicode class records checked below rely
    // on.
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (factory()->countClasses(), 2);
}

TEST_F (FactoryRecords, ClassInfoInAllThreeForms)
{
    // Each query yields a null pointer if the factory lacks that interface.
    FUnknownPtr<IPluginFactory2> factory2 (factory());
    FUnknownPtr<IPluginFactory3> factory3 (factory());
    ASSERT_TRUE (factory2);
    ASSERT_TRUE (factory3);

    for (int32 index = 0; index < 2; ++index)
    {
        SCOPED_TRACE ("class " + std::to_string (index));
        const auto& expected = expectedClasses[index];

        PClassInfo info {};
        ASSERT_EQ (factory()->getClassInfo (index, &info), kResultOk);
        EXPECT_EQ (bytesOf (info.cid), expected.cid);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.name, "Vandel");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

        PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        EXPECT_EQ (bytesOf (info2.cid), expected.cid);
        EXPECT_STREQ (info2.category, expected.category);
        EXPECT_STREQ (info2.name, "Vandel");
        EXPECT_STREQ (info2.vendor, "Copper Lane Audio");
        EXPECT_STREQ (info2.version, "0.6.4");
        EXPECT_STREQ (info2.sdkVersion, "VST 3.8.0");
        EXPECT_STREQ (info2.subCategories, "Fx|EQ");
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_EQ (info2.cardinality, PClassInfo::kManyInstances);

        PClassInfoW infoW {};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), kResultOk);
        EXPECT_EQ (bytesOf (infoW.cid), expected.cid);
        // Only the category and sub-categories stay 8-bit in the Unicode form; name, vendor and
        // version texts are UTF-16.
        EXPECT_STREQ (infoW.category, expected.category);
        EXPECT_EQ (fromUtf16 (infoW.name), "Vandel");
        EXPECT_EQ (fromUtf16 (infoW.vendor), "Copper Lane Audio");
        EXPECT_EQ (fromUtf16 (infoW.version), "0.6.4");
        EXPECT_EQ (fromUtf16 (infoW.sdkVersion), "VST 3.8.0");
        EXPECT_STREQ (infoW.subCategories, "Fx|EQ");
        EXPECT_EQ (infoW.classFlags, 0u);
    }
}

TEST_F (FactoryRecords, IdentifiersSpellTheCodesAndDifferOnlyInTheSecondWord)
{
    PClassInfo component {}, controller {};
    ASSERT_EQ (factory()->getClassInfo (0, &component), kResultOk);
    ASSERT_EQ (factory()->getClassInfo (1, &controller), kResultOk);
    const auto a = bytesOf (component.cid);
    const auto b = bytesOf (controller.cid);

    // Bytes 8 to 15 are words 3 and 4, the same in both identifiers.
    EXPECT_EQ (std::string (a.begin() + 8, a.end()), "QullVndl");
    EXPECT_EQ (std::string (b.begin() + 8, b.end()), "QullVndl");

    // Bytes 0 to 3 (word 1) and 8 to 15 match; each of bytes 4 to 7 (word 2) must differ, in
    // either byte order.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (a[i] == b[i], i < 4 || i >= 8) << "byte " << i;
}

TEST_F (FactoryRecords, SdkLoaderSeesTheSameClasses)
{
    // The SDK's hosting helper reads the same factory and joins the sub-categories with '|'.
    const auto infos = module->getFactory().classInfos();
    ASSERT_EQ (infos.size(), 2u);
    EXPECT_EQ (infos[0].subCategoriesString(), "Fx|EQ");
    EXPECT_EQ (infos[1].category(), "Component Controller Class");
}
