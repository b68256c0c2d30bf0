// The five text editing screens: their windows, labels and fields.
#include "ORVCFG.h"
#include "textscreen.h"

using orvcfg::Field;
using orvcfg::Label;
using orvcfg::member;
using orvcfg::TextScreen;

void standquest() {
    static const Label labels[] = {
        {1, 1, "What is your Address?        "},  {1, 2, "Address                     :"},
        {1, 3, "What's your Zipcode?         "},  {1, 4, "Zipcode                     :"},
        {1, 5, "In which city do you live?    "}, {1, 6, "City                        :"},
        {1, 7, "In which country do you live? "}, {1, 8, "Country                     :"},
        {1, 9, "What is your password?       "},  {1, 10, "Please enter password again:"},
        {1, 11, "Passwords don't match!      "},  {1, 12, "Are you male or female     :"},
        {1, 13, "Sex                        :"},  {1, 14, "Birthday                   :"},
        {1, 15, "Your phone# (voice)         "},  {1, 16, "That number already excists "},
        {1, 17, "Phone#                     :"},  {1, 18, "Do you have a BBS yourself? "},
    };
    const Field fields[] = {
        {member(lng.zin0), 32, 3, 33},   {member(lng.zin1), 32, 4, 33},
        {member(lng.zin2), 32, 5, 33},   {member(lng.zin3), 32, 6, 33},
        {member(lng.zin4), 32, 7, 33},   {member(lng.zin5), 32, 8, 33},
        {member(lng.zin6), 32, 9, 33},   {member(lng.zin7), 32, 10, 33},
        {member(lng.zin8), 32, 11, 33},  {member(lng.zin9), 32, 12, 33},
        {member(lng.zin10), 32, 13, 46}, {member(lng.zin11), 32, 14, 33},
        {member(lng.zin12), 32, 15, 33}, {member(lng.zin13), 32, 16, 33},
        {member(lng.zin14), 32, 17, 33}, {member(lng.zin15), 32, 18, 46},
        {member(lng.zin16), 32, 19, 33}, {member(lng.zin17), 32, 20, 46},
    };
    orvcfg::runtextscreen(TextScreen{"Stand.Questions", 1, 2, 79, 24, 14, 22, 20, labels, fields});
}

void bbsinfo() {
    static const Label labels[] = {
        {1, 1, "BBS name                     :"},
        {1, 2, "BBS Phonenumber              :"},
        {1, 3, "Online hours                  "},
        {1, 4, "Your nodenumber              :"},
    };
    const Field fields[] = {
        {member(lng.zin18), 32, 3, 33},
        {member(lng.zin19), 32, 4, 33},
        {member(lng.zin20), 32, 5, 33},
        {member(lng.zin21), 32, 6, 33},
    };
    orvcfg::runtextscreen(TextScreen{"BBS Info.", 1, 2, 79, 11, 14, 9, 7, labels, fields});
}

void dobchk() {
    static const Label labels[] = {
        {1, 1, "Time to check birthday.      "}, {1, 2, "Are you sure?                "},
        {1, 3, "Date didn't match.           "}, {1, 4, "The sysop will be warned!    "},
        {1, 5, "OK, you remembered.          "}, {1, 6, "Press Enter...               "},
    };
    const Field fields[] = {
        {member(lng.zin22), 32, 3, 46}, {member(lng.zin23), 32, 4, 46},
        {member(lng.zin24), 32, 5, 46}, {member(lng.zin25), 32, 6, 46},
        {member(lng.zin26), 32, 7, 46}, {member(lng.zin27), 32, 8, 46},
    };
    orvcfg::runtextscreen(TextScreen{"DOB Check.", 1, 2, 79, 13, 14, 11, 9, labels, fields});
}

void orvintern() {
    static const Label labels[] = {
        {1, 1, "Change ASCII to ANSI?        "},
        {1, 2, "Change your settings back?   "},
        {1, 4, "Startup Message:"},
        {1, 9, "No missing information:"},
        {1, 12, "Man   :"},
        {1, 13, "Female:"},
        {1, 15, "Goodbye line:"},
    };
    const Field fields[] = {
        {member(lng.zin28), 32, 3, 46},  {member(lng.zin29), 32, 4, 46},
        {member(lng.zin33), 2, 7, 70},   {member(lng.zin34), 2, 8, 70},
        {member(lng.zin35), 2, 9, 70},   {member(lng.zin36), 2, 12, 75},
        {member(lng.zin37), 10, 14, 10}, {member(lng.zin38), 10, 15, 10},
        {member(lng.zin39), 2, 18, 75},
    };
    orvcfg::runtextscreen(
        TextScreen{"Orvanel Internal.", 1, 2, 79, 23, 15, 21, 19, labels, fields});
}

void userinfo() {
    static const Label labels[] = {
        {1, 1, "Questions:"},
        {1, 7, "User Information:"},
        {1, 3, "Control                      :"},
        {1, 4, "Ask sysop to change password. "},
        {1, 5, "Dataphone#                   :"},
        {1, 9, "Name:"},
        {1, 10, "Address:"},
        {1, 11, "ZipCode:"},
        {1, 12, "City:"},
        {1, 13, "Password:"},
        {1, 14, "VoicePhone:"},
        {1, 15, "DataPhone:"},
        {1, 16, "BBS:"},
        {1, 17, "BirthDate:"},
        {39, 9, "Times Called:"},
        {39, 10, "First Login:"},
        {39, 11, "Last Login:"},
        {39, 12, "kb Downloaded:"},
        {39, 13, "kb Uploaded:"},
        {39, 14, "# Msg. Posted:"},
        {39, 15, "Time Used:"},
    };
    const Field fields[] = {
        {member(lng.zin30), 32, 5, 30},  {member(lng.zin31), 32, 6, 46},
        {member(lng.zin32), 32, 7, 30},  {member(lng.zin40), 13, 11, 25},
        {member(lng.zin41), 13, 12, 25}, {member(lng.zin42), 13, 13, 25},
        {member(lng.zin43), 13, 14, 25}, {member(lng.zin44), 13, 15, 25},
        {member(lng.zin45), 13, 16, 25}, {member(lng.zin46), 13, 17, 25},
        {member(lng.zin47), 13, 18, 25}, {member(lng.zin48), 13, 19, 25},
        {member(lng.zin49), 55, 11, 23}, {member(lng.zin50), 55, 12, 23},
        {member(lng.zin51), 55, 13, 23}, {member(lng.zin52), 55, 14, 23},
        {member(lng.zin53), 55, 15, 23}, {member(lng.zin54), 55, 16, 23},
        {member(lng.zin55), 55, 17, 23},
    };
    orvcfg::runtextscreen(TextScreen{"User info.", 1, 2, 79, 23, 14, 21, 19, labels, fields});
}
