/*
 * Works a pair of cascaded 8259 interrupt controllers through their ports (20h and 21h for the
 * master, A0h and A1h for the slave) and their input lines. acknowledge_pic() gives the vector of
 * the request to serve, or -1 if none may be served.
 */
#include <gtest/gtest.h>

#include "platform/uart/pic_model.h"

namespace {

TEST(PicModel, EdgeLatchesAndMaskHoldsBack)
{
    PICPAIR pic;
    reset_pic_pair(&pic);
    write_pic_port(&pic, 0x21, 0xFF);
    set_pic_line(&pic, 4, true);
    EXPECT_EQ(acknowledge_pic(&pic), -1);
    // Opens IRQ 4 alone. The edge seen under the mask was kept and now gives vector 08h + 4 = 0Ch.
    write_pic_port(&pic, 0x21, uint8_t(~0x10));
    EXPECT_EQ(acknowledge_pic(&pic), 0x0C);
    // Still high: no new edge, no new request.
    EXPECT_EQ(acknowledge_pic(&pic), -1);
}

TEST(PicModel, InServiceBlocksEqualAndLowerUntilSpecificEoi)
{
    PICPAIR pic;
    reset_pic_pair(&pic);
    write_pic_port(&pic, 0x21, 0x00);
    set_pic_line(&pic, 3, true);
    EXPECT_EQ(acknowledge_pic(&pic), 0x0B);
    // IRQ 4 ranks below IRQ 3 and has to wait until level 3 is ended.
    set_pic_line(&pic, 4, true);
    EXPECT_EQ(acknowledge_pic(&pic), -1);
    write_pic_port(&pic, 0x20, 0x0B);  // OCW3: read ISR
    EXPECT_EQ(read_pic_port(&pic, 0x20), 0x08);
    write_pic_port(&pic, 0x20, 0x63);  // specific EOI, level 3
    EXPECT_EQ(read_pic_port(&pic, 0x20), 0x00);
    EXPECT_EQ(acknowledge_pic(&pic), 0x0C);
}

TEST(PicModel, SlaveRequestsArriveThroughTheCascade)
{
    PICPAIR pic;
    reset_pic_pair(&pic);
    write_pic_port(&pic, 0xA1, uint8_t(~0x08));  // IRQ 11
    write_pic_port(&pic, 0x21, 0xFF);            // cascade masked on the master
    set_pic_line(&pic, 11, true);
    EXPECT_EQ(acknowledge_pic(&pic), -1);
    write_pic_port(&pic, 0x21, uint8_t(~0x04));
    // IRQ 11 is input 3 of the slave: 70h + 3.
    EXPECT_EQ(acknowledge_pic(&pic), 0x73);
    // Both chips hold a level in service: 3 on the slave and the cascade's 2 on the master, so
    // each needs its own EOI.
    write_pic_port(&pic, 0xA0, 0x63);
    write_pic_port(&pic, 0x20, 0x62);
    EXPECT_EQ(pic.master.isr, 0);
    EXPECT_EQ(pic.slave.isr, 0);
}

TEST(PicModel, InitialisationSequenceSetsTheVectorBase)
{
    PICPAIR pic;
    reset_pic_pair(&pic);
    // 11h starts the sequence. The next three writes to 21h are its further words, the first being
    // the vector base 50h, and the fourth is a mask again, opening IRQ 0.
    write_pic_port(&pic, 0x20, 0x11);
    write_pic_port(&pic, 0x21, 0x50);
    write_pic_port(&pic, 0x21, 0x04);
    write_pic_port(&pic, 0x21, 0x01);
    write_pic_port(&pic, 0x21, 0xFE);
    set_pic_line(&pic, 0, true);
    EXPECT_EQ(acknowledge_pic(&pic), 0x50);
}

}  // namespace
