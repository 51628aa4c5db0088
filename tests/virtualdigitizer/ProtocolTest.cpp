// The private channel as the wire protocol has it, checked against the wire trace.
#include "DeviceFixture.h"
#include "ParamName.h"

#include <string>
#include <vector>

namespace {

using ProtocolTest = DeviceFixture;

// Before private mode the pan/tilt pair comes back as sent, so a Read returns its own code rather
// than a register, and a Write is traced but ignored: the resolution later reads the default 5400.
// The trace shows Write(code, v) as put_PanTilt code v, Read(code) as put_PanTilt 0 code answered
// by get_PanTilt code value, and EnterPrivateMode as put_Roll 23.
TEST_F(ProtocolTest, NothingIsAnsweredBeforePrivateMode)
{
    Open();
    int32_t pan = -1, tilt = -1, flags = -1;
    ASSERT_EQ(m_device->PutPanTilt(0, 0x0001, 2), S_OK);
    ASSERT_EQ(m_device->GetPanTilt(&pan, &tilt, &flags), S_OK);
    EXPECT_EQ(pan, 0) << "a plain camera echoes its pan/tilt, never the code";
    EXPECT_EQ(tilt, 1);
    Write(0x0101, 3000);  // not a command yet
    EnterPrivateMode();
    int32_t dpi = 0;
    ASSERT_TRUE(Read(0x0101, &dpi));
    EXPECT_EQ(dpi, 5400);
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{"put_PanTilt 0 1", "get_PanTilt 0 1", "put_PanTilt 257 3000",
                                                      "put_Roll 23", "put_PanTilt 0 257", "get_PanTilt 257 5400"}));
}

TEST_F(ProtocolTest, WriteThenReadEchoesTheCode)
{
    Open();
    EnterPrivateMode();
    Write(0x0080, 1250);
    int32_t width = 0;
    ASSERT_TRUE(Read(0x0080, &width));
    EXPECT_EQ(width, 1250);
    // 128 in the trace is code 0x0080.
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{"put_Roll 23", "put_PanTilt 128 1250", "put_PanTilt 0 128",
                                                      "get_PanTilt 128 1250"}));
}

// With roll = 0 the put_Roll is refused and leaves no trace line. Writing code 11 with value 23
// enters private mode instead, after which the firmware reads 8195, that is 0x2003.
TEST_F(ProtocolTest, FallbackCodeElevenSwitchesWhenRollFails)
{
    Open("[device]\nroll = 0\n");
    EXPECT_NE(m_device->PutRoll(23, 2), S_OK);
    EXPECT_FALSE(m_model->PrivateMode());
    Write(11, 23);
    EXPECT_TRUE(m_model->PrivateMode());
    int32_t firmware = 0;
    ASSERT_TRUE(Read(0x0001, &firmware));
    EXPECT_EQ(firmware, 0x2003);
    EXPECT_EQ(TraceLines(),
              (std::vector<std::string>{"put_PanTilt 11 23", "put_PanTilt 0 1", "get_PanTilt 1 8195"}));
}

// Codes without a stored meaning read 0 until written, then echo whatever was written, negative
// values included. Code 0x0101 rejects both 0 and 1 << 30 and keeps 5400.
TEST_F(ProtocolTest, UnknownCodesAreRememberedAndEchoed)
{
    Open();
    EnterPrivateMode();
    int32_t value = -1;
    ASSERT_TRUE(Read(0x7777, &value));
    EXPECT_EQ(value, 0);
    Write(0x7777, -5);
    ASSERT_TRUE(Read(0x7777, &value));
    EXPECT_EQ(value, -5);
    // Out of range: the stored resolution stays.
    Write(0x0101, 0);
    Write(0x0101, 1 << 30);
    ASSERT_TRUE(Read(0x0101, &value));
    EXPECT_EQ(value, 5400);
}

struct RegisterCase {
    const char* scenario;
    int32_t code;
    int32_t expected;
};
void PrintTo(const RegisterCase& c, std::ostream* os)
{
    *os << "code " << c.code << " reads " << c.expected;
}

class RegisterDefaults : public DeviceFixture, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterDefaults, ReadOverTheWire)
{
    Open(GetParam().scenario);
    EnterPrivateMode();
    int32_t value = -1;
    ASSERT_TRUE(Read(GetParam().code, &value));
    EXPECT_EQ(value, GetParam().expected);
}

// plus = 1 raises code 0x0100 from 0 to 4. The serial is held two characters per code from 0x0005
// to 0x000A, first character in the high byte. loaded = 0 clears code 0x0280, and firmware
// overrides code 0x0001.
INSTANTIATE_TEST_SUITE_P(
    Table, RegisterDefaults,
    ::testing::Values(RegisterCase{"", 0x0001, 0x2003}, RegisterCase{"", 0x0100, 0},
                      RegisterCase{"[device]\nplus = 1\n", 0x0100, 4}, RegisterCase{"", 0x0101, 5400},
                      RegisterCase{"", 0x0080, 1000}, RegisterCase{"[device]\nserial = AB34567890YZ\n", 0x0005, 0x4142},
                      RegisterCase{"[device]\nserial = AB34567890YZ\n", 0x000A, 0x595A},
                      RegisterCase{"", 0x0280, 0x02}, RegisterCase{"[film]\nloaded = 0\n", 0x0280, 0},
                      RegisterCase{"", 0x1100, 0x8000}, RegisterCase{"[device]\nfirmware = 0x100B\n", 0x0001, 0x100B},
                      RegisterCase{"", 0x00FE, 0}, RegisterCase{"", 0x1000, 0}), ParamName());

TEST_F(ProtocolTest, SerialNumberRoundTrips)
{
    Open();
    EnterPrivateMode();
    const std::string serial = "KX0123456789";
    for (int i = 0; i < 6; ++i)
        Write(0x0005 + i, uint8_t(serial[2 * i]) << 8 | uint8_t(serial[2 * i + 1]));
    std::string read;
    for (int i = 0; i < 6; ++i) {
        int32_t value = 0;
        ASSERT_TRUE(Read(0x0005 + i, &value));
        read += char(value >> 8);
        read += char(value & 0xFF);
    }
    EXPECT_EQ(read, serial);
}

// After Unplug every call returns a negative result. Plugging back in clears private mode, so
// EnterPrivateMode is needed again.
TEST_F(ProtocolTest, UnpluggedDeviceRefusesEverything)
{
    Open();
    EnterPrivateMode();
    m_model->Unplug();
    int32_t pan = 0, tilt = 0, flags = 0;
    EXPECT_LT(m_device->PutRoll(23, 2), 0);
    EXPECT_LT(m_device->PutPanTilt(0, 1, 2), 0);
    EXPECT_LT(m_device->GetPanTilt(&pan, &tilt, &flags), 0);
    EXPECT_LT(m_device->StartStreaming(m_frames.Sink()), 0);
    m_model->PlugIn();
    EXPECT_FALSE(m_model->PrivateMode()) << "a device that comes back starts without private mode";
}

// kind = 7 still reports the same path and name. There are four formats: MJPG first, UYVY last and
// the full 2176x1944 at index 1. A size outside the list is refused with E_FAIL.
TEST_F(ProtocolTest, IdentityAndFormats)
{
    Open("[device]\nkind = 7\n");
    EXPECT_EQ(m_device->DevicePath(), L"SIM:USB#VID_2861&PID_0003#VIRTUAL0");
    EXPECT_EQ(m_device->FriendlyName(), L"Virtual Film Digitizer");
    std::vector<CameraFormat> formats = m_device->Formats();
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_EQ(formats[1].width, 2176);
    EXPECT_EQ(formats[1].height, 1944);
    EXPECT_EQ(formats[0].subtype, kSubtypeMJPG);
    EXPECT_EQ(formats[3].subtype, kSubtypeUYVY);
    EXPECT_EQ(m_device->SelectFormat({640, 480, kSubtypeMJPG}), E_FAIL);
}

}  // namespace
