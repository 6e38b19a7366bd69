#include "model/e1.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/model.h"
#include "textio/textio.h"

namespace model {

namespace {

constexpr float kHigh = 34.0F;
// Below 2^-50, E1(u) > 50 ln 2 - gamma = 34.08: clamped without evaluation.
constexpr float kClampedBelow = 0x1p-50F;
// From 104 on, E1(u) < e^-104 / 104 < 2^-151, below half the smallest
// subnormal float: the nearest float is 0.
constexpr float kZeroFrom = 104.0F;

constexpr double kEulerGamma = 0.57721566490153286061;
constexpr long double kEulerGammaLong = 0.577215664901532860606512090082402431L;

// Ein(u) / u = sum of (-1)^(n+1) u^(n-1) / (n n!) for n >= 1, economized on
// [0, 1] by interpolation at the Chebyshev points of degree 12, and converted
// to powers of u. Off by less than 2^-55 of E1(u) there, with the
// coefficients' own rounding.
constexpr double kSmall[13] = {
    0x1.0000000000000p+0,  -0x1.0000000000000p-2,  0x1.c71c71c71c6f0p-5,  -0x1.55555555545f2p-7,
    0x1.b4e81b4e298b4p-10, -0x1.e573ac7d5008bp-13, 0x1.db8b6cfe73c21p-16, -0x1.a019c4e76942fp-19,
    0x1.48c1b3bdd4839p-22, -0x1.d918ee340a566p-26, 0x1.367b797954f0ep-29, -0x1.6570f65a89850p-33,
    0x1.1ba2165f9e41dp-37};

// e^u E1(u) on each quarter [2^e (1 + k/4), 2^e (1 + (k+1)/4)) of the binades
// e = 0..7, row 4e + k, as a polynomial in x = 8 u / 2^e - (9 + 2k), which
// runs over [-1, 1) and is exact. Each row interpolates at the 14 Chebyshev
// points of its quarter: the nearest singularity, the branch point at u = 0,
// is nine half-widths or more from a quarter's centre, so degree 13 leaves an
// error below 2^-56, and the rounded coefficients below 2^-53.
constexpr double kFit[32][14] = {
    // [1, 1.25)
    {0x1.19ab4fd22929ep-1, -0x1.5ae243e9e68fep-5, 0x1.ce33dbb0f6a71p-9, -0x1.45641ed4ee7dap-12,
     0x1.dc952600411f2p-16, -0x1.674801f0de6d2p-19, 0x1.14dbe093a0d3ap-22, -0x1.b206125f6ced9p-26,
     0x1.58d8b9bb6cd6ep-29, -0x1.1505972081694p-32, 0x1.c0e23e59ca3e6p-36, -0x1.6eab169e9f92bp-39,
     0x1.393b2e9685061p-42, -0x1.030e01e3fb8fep-45},
    // [1.25, 1.5)
    {0x1.e8e934677d965p-2, -0x1.ffa1f4484aa4cp-6, 0x1.1dcdb358ae3f5p-9, -0x1.4eabe31722b05p-13,
     0x1.959e14428c678p-17, -0x1.f876526ed616bp-21, 0x1.3ffd38973aef4p-24, -0x1.9c5868bd19ec8p-28,
     0x1.0d09e02156548p-31, -0x1.62b4099ac9a45p-35, 0x1.d78bb0bc24e13p-39, -0x1.3bc997af77722p-42,
     0x1.b49600a87f120p-46, -0x1.27d25454b526ap-49},
    // [1.5, 1.75)
    {0x1.b0c09d29a97b8p-2, -0x1.8acd8a98fbcdep-6, 0x1.7cc564bd5c0dbp-10, -0x1.7e85606624f9cp-14,
     0x1.8c280e2997f7dp-18, -0x1.a3eacd662c8d0p-22, 0x1.c53cd5a1208f2p-26, -0x1.f04eb9e9b7010p-30,
     0x1.12eedce480b0cp-33, -0x1.338e6ed182c77p-37, 0x1.5acc3feeb7d4dp-41, -0x1.89c90f42b228dp-45,
     0x1.ca11e2a589dafp-49, -0x1.06fa68ba76c37p-52},
    // [1.75, 2)
    {0x1.84b09d13cbeb7p-2, -0x1.3ae30a1cac6d6p-6, 0x1.0ba7c4f6ab2e8p-10, -0x1.d7a1753904723p-15,
     0x1.aafcfdcb6b5dfp-19, -0x1.8acc0ee1c579bp-23, 0x1.7326571f572c6p-27, -0x1.619cfe57f7538p-31,
     0x1.549beb46058d1p-35, -0x1.4b138f18f8907p-39, 0x1.4441ffaca1622p-43, -0x1.3fadf47e1606ap-47,
     0x1.415235e93827ap-51, -0x1.402a0f1bc3446p-55},
    // [2, 2.5)
    {0x1.51ba986228832p-2, -0x1.d5876593cfba9p-6, 0x1.538eba070d7ccp-9, -0x1.fa2c82c11a174p-13,
     0x1.8230f40a28560p-16, -0x1.2c1f0e53466c5p-19, 0x1.d965b848fe93ap-23, -0x1.79deb02388ddfp-26,
     0x1.30a1c995fc194p-29, -0x1.ef48cbc623752p-33, 0x1.953fe78956327p-36, -0x1.4dc9f6ac0ddffp-39,
     0x1.1f4cd100e7674p-42, -0x1.de1b20c150563p-46},
    // [2.5, 3)
    {0x1.1ffcd4ccb6448p-2, -0x1.518109e46cbf6p-6, 0x1.983b4730cda4bp-10, -0x1.fa1b010e1b83ep-14,
     0x1.3fe685470f942p-17, -0x1.9ac9efea360dcp-21, 0x1.0b22f65cdeffbp-24, -0x1.5f1f10b1699e6p-28,
     0x1.d19a4e8ee8756p-32, -0x1.3705b9b331465p-35, 0x1.a21667addc467p-39, -0x1.1aa3101c6ff68p-42,
     0x1.8a0f62d1f6a7dp-46, -0x1.0cdfd26ffac99p-49},
    // [3, 3.5)
    {0x1.f6a614a0fc346p-3, -0x1.fe053754acb87p-7, 0x1.098db801ab232p-10, -0x1.1a4c038cd37ebp-14,
     0x1.311ebacfd6df5p-18, -0x1.4e48a403bda29p-22, 0x1.725aacc139867p-26, -0x1.9e2c4b16623ccp-30,
     0x1.d2db4131ff54dp-34, -0x1.08e820324b734p-37, 0x1.2e59cde07739ap-41, -0x1.5ae45e0bc78e9p-45,
     0x1.9741b3e0fa8e9p-49, -0x1.d74180d9c8405p-53},
    // [3.5, 4)
    {0x1.be391ca40ccfcp-3, -0x1.8fa415f855498p-7, 0x1.6dcd723604a4dp-11, -0x1.54c48e39e27f1p-15,
     0x1.42092a2e0b114p-19, -0x1.33f6b90e4e04ap-23, 0x1.29708b6137f4fp-27, -0x1.21b0c796e9009p-31,
     0x1.1c2ac69d5ffd0p-35, -0x1.187887d64e875p-39, 0x1.16498eee07f1cp-43, -0x1.15706ebce2789p-47,
     0x1.19a426475be41p-51, -0x1.1b027e149ea0fp-55},
    // [4, 5)
    {0x1.7e3df1e36f48cp-3, -0x1.2379ff8eb4a43p-6, 0x1.c44440fae7deep-10, -0x1.63e52426a1908p-13,
     0x1.1b6211440f065p-16, -0x1.c7c85ddb712f5p-20, 0x1.719f8351f0525p-23, -0x1.2de9be4595415p-26,
     0x1.f049186617241p-30, -0x1.9a1aec941770ap-33, 0x1.544b3db09e07bp-36, -0x1.1bb8086abdfbap-39,
     0x1.edf8b25b8646bp-43, -0x1.9eda068170da6p-46},
    // [5, 6)
    {0x1.412fca4236fe2p-3, -0x1.996a681cd3b1bp-7, 0x1.08688abfffc02p-10, -0x1.5953434f2e5ecp-14,
     0x1.c74184fddca81p-18, -0x1.2e812357fa104p-21, 0x1.94cb0839bdfffp-25, -0x1.1075e1e730abcp-28,
     0x1.70b3ef87ab8cep-32, -0x1.f53e5466d7b81p-36, 0x1.5603c706eb482p-39, -0x1.d48f6e7d9bb0ep-43,
     0x1.4aa01f69a043ep-46, -0x1.c7d48f4bc5e8bp-50},
    // [6, 7)
    {0x1.151d3cffc9584p-3, -0x1.2fb3a1da52c7ep-7, 0x1.505757436497cp-11, -0x1.77d3b3bfb870fp-15,
     0x1.a72e1539e3963p-19, -0x1.dfabea91011e0p-23, 0x1.116dd30e8300bp-26, -0x1.39504ee0ea227p-30,
     0x1.68a11595c9903p-34, -0x1.a0bef689632b8p-38, 0x1.e33e46d768e86p-42, -0x1.191c3f59f0f1ep-45,
     0x1.4e442b88257c5p-49, -0x1.871233c016f92p-53},
    // [7, 8)
    {0x1.e786ced2a3c41p-4, -0x1.d4da9a7bf2f06p-8, 0x1.c6c0d25d92adep-12, -0x1.bc55715f9f909p-16,
     0x1.b4f08e109bec2p-20, -0x1.b014d24bb46a5p-24, 0x1.ad639fc65be12p-28, -0x1.ac94e59528110p-32,
     0x1.ad716def92447p-36, -0x1.afceb4ac290ddp-40, 0x1.b38348cc43948p-44, -0x1.b887aa6a5b1c9p-48,
     0x1.c52adfe55edcfp-52, -0x1.ccabe45a69a04p-56},
    // [8, 10)
    {0x1.9d216d0a12420p-4, -0x1.4fd825e8517e3p-7, 0x1.12cba7947478cp-10, -0x1.c442227d4039fp-14,
     0x1.760a25dad3762p-17, -0x1.36bb701d7fac2p-20, 0x1.032b2c7b7bb96p-23, -0x1.b1ddf5f2af242p-27,
     0x1.6c54c4406f6dap-30, -0x1.32d3adbda2939p-33, 0x1.02ea503bbf109p-36, -0x1.b64bcaf55955ep-40,
     0x1.831ea041e38f3p-43, -0x1.491728b4dcc91p-46},
    // [10, 12)
    {0x1.576a7a23e5fd9p-4, -0x1.cf29d21eb76d0p-8, 0x1.39d36d7870934p-11, -0x1.ab1722c6adabbp-15,
     0x1.23b9c60edc61ap-18, -0x1.8fe56e7cfed5fp-22, 0x1.12eff962be24dp-25, -0x1.7b1d00ddd9c0fp-29,
     0x1.060cc96236b83p-32, -0x1.6b1ce625dfa18p-36, 0x1.f815b82798297p-40, -0x1.5eae5e04be5d8p-43,
     0x1.f637467bc4f24p-47, -0x1.5ea159fd68d51p-50},
    // [12, 14)
    {0x1.25e7087dc2954p-4, -0x1.52ca8bd511bffp-8, 0x1.87f75eb0d16f3p-12, -0x1.c6fc9537d70f9p-16,
     0x1.08dc5249a603dp-19, -0x1.35349ecec129fp-23, 0x1.69df3763ada38p-27, -0x1.a878dcfc926dbp-31,
     0x1.f2f10940ed1aap-35, -0x1.25cd3c8bd6aeap-38, 0x1.5a92d9b1d23d3p-42, -0x1.998e7575c2e85p-46,
     0x1.ee3aa76532a1cp-50, -0x1.24e5f54f27a55p-53},
    // [14, 16)
    {0x1.00e6fab8ff3dcp-4, -0x1.02a165811d34dp-8, 0x1.0520104474c92p-12, -0x1.08574b96b7da5p-16,
     0x1.0c3e4274fb8ccp-20, -0x1.10ce7a89891cap-24, 0x1.16037167c0157p-28, -0x1.1bda4fd33bd05p-32,
     0x1.2251b24e4bdbap-36, -0x1.296968a84d5c6p-40, 0x1.311be307ef3dep-44, -0x1.3977f0aec8cf9p-48,
     0x1.473a97b60d3b5p-52, -0x1.510ddbdf9f8e5p-56},
    // [16, 20)
    {0x1.b0401bd2b47e6p-5, -0x1.6dc55f467f363p-8, 0x1.362d84377b34ep-11, -0x1.078d89c271976p-14,
     0x1.c0b08796fce77p-18, -0x1.7e95a77aacf9cp-21, 0x1.46bb1ad67f4ccp-24, -0x1.17706740b4dfep-27,
     0x1.dea396927bbbdp-31, -0x1.9a70b42a48dbap-34, 0x1.60245e257b414p-37, -0x1.2eaa5885d2049p-40,
     0x1.0f6fdea0236b7p-43, -0x1.d396cf7960178p-47},
    // [20, 24)
    {0x1.64cc552e62f6ap-5, -0x1.f21842edcfb71p-9, 0x1.5c3354781ed63p-12, -0x1.e784a590c335bp-16,
     0x1.55bd80f55f076p-19, -0x1.dfb2fd9d29b8cp-23, 0x1.51111fcfc7f07p-26, -0x1.da34bfb8728b2p-30,
     0x1.4dea05b491405p-33, -0x1.d6b575981f5ecp-37, 0x1.4bf9aff98013dp-40, -0x1.d4cee880c6a88p-44,
     0x1.549d8bc623064p-47, -0x1.e1cbd5ba2400ap-51},
    // [24, 28)
    {0x1.2fcc11ea8df4dp-5, -0x1.68f3ea10b78e0p-9, 0x1.ad58d9a745fccp-13, -0x1.ff3eb58028386p-17,
     0x1.30b0237206b80p-20, -0x1.6b8403017f63ep-24, 0x1.b21703121a562p-28, -0x1.03670b6b337c4p-31,
     0x1.36468fc639e93p-35, -0x1.73688ed2c73e1p-39, 0x1.bcd6bfa33d64cp-43, -0x1.0a9e4527a5328p-46,
     0x1.463d45cd85238p-50, -0x1.87943e0e3409cp-54},
    // [28, 32)
    {0x1.08847d7eeb232p-5, -0x1.11927244bdbebp-9, 0x1.1b2f544ee0f40p-13, -0x1.256116be43404p-17,
     0x1.302e2bad9bbc7p-21, -0x1.3b9d86dbde301p-25, 0x1.47b6a119741fdp-29, -0x1.54817c78e29ffp-33,
     0x1.6206aeff6535dp-37, -0x1.704f50e54d9cdp-41, 0x1.7f5c826f45495p-45, -0x1.8f4986f724033p-49,
     0x1.a661080a74a3dp-53, -0x1.b86518b4784eep-57},
    // [32, 40)
    {0x1.bb1e60ecd1d9fp-6, -0x1.7fc21b4952fa9p-9, 0x1.4c8f4841ba2b3p-12, -0x1.205d931798d42p-15,
     0x1.f46079db4ebcap-19, -0x1.b25eda0d45debp-22, 0x1.79452847783e2p-25, -0x1.47d76c2c510c0p-28,
     0x1.1d07478fab4a4p-31, -0x1.efd71b62e81e7p-35, 0x1.af2c952695cf1p-38, -0x1.775de361a42a6p-41,
     0x1.55155e08d0b29p-44, -0x1.292fc436f36c0p-47},
    // [40, 48)
    {0x1.6c42ec3dcb5dfp-6, -0x1.03456100c2ccfp-9, 0x1.713eb7b4df800p-13, -0x1.070b2db366ca7p-16,
     0x1.76ed533a64edcp-20, -0x1.0b4dbbe372f6ep-23, 0x1.7d4a5ed372a7ap-27, -0x1.100a7b06a5945p-30,
     0x1.845317ae030fep-34, -0x1.153feca605faep-37, 0x1.8be580463578bp-41, -0x1.1ad62abe88e92p-44,
     0x1.9fe089a9df398p-48, -0x1.294b2fa3e6a23p-51},
    // [48, 56)
    {0x1.353d01009c6cfp-6, -0x1.75ac0e9dd1139p-10, 0x1.c3ad21ab5b490p-14, -0x1.11110aa9efb5dp-17,
     0x1.4a45484652bc4p-21, -0x1.8f92fb659ac83p-25, 0x1.e38e575457c9fp-29, -0x1.24ac95a31b3a9p-32,
     0x1.6260c45a35929p-36, -0x1.ad333d74a0d1dp-40, 0x1.03eeb2867551cp-43, -0x1.3af7ab8bfb1ddp-47,
     0x1.8592d7bfb5191p-51, -0x1.d8476b460ca9bp-55},
    // [56, 64)
    {0x1.0ca8ff06bc19ap-6, -0x1.1a0482953ddacp-10, 0x1.281c9e8dbe668p-14, -0x1.36fbfd94bcf59p-18,
     0x1.46ade9f39bdd4p-22, -0x1.573e5704881b2p-26, 0x1.68b9eb2d7d1a8p-30, -0x1.7b2e0a81c6bd6p-34,
     0x1.8ea8e8f81b7d8p-38, -0x1.a3397a97ce7d0p-42, 0x1.b8e557a887621p-46, -0x1.cfd169e6fbf2fp-50,
     0x1.ef86d36c1961fp-54, -0x1.04bdc085322b1p-57},
    // [64, 80)
    {0x1.c0f57201aec6ap-7, -0x1.89bff15b6ac94p-10, 0x1.5963ce407a8a5p-13, -0x1.2f0550f47eecap-16,
     0x1.09e49c0cc3e81p-19, -0x1.d2b430fea6bb7p-23, 0x1.99a6b1a6ee2fdp-26, -0x1.67a0cb508127bp-29,
     0x1.3bc33d53769b7p-32, -0x1.15495e74dfacfp-35, 0x1.e6b63181e15a5p-39, -0x1.ab86a7ba34bc7p-42,
     0x1.8825b121fd6f9p-45, -0x1.588ed0b99fd8ap-48},
    // [80, 96)
    {0x1.7039aacaaae5ap-7, -0x1.08db1ec9a3b0dp-10, 0x1.7d0dfd31860b0p-14, -0x1.1225e658eca7ap-17,
     0x1.8a8391c405792p-21, -0x1.1be5241884fa2p-24, 0x1.98a163ff9c179p-28, -0x1.261deb3faa2b5p-31,
     0x1.a76f0653103a8p-35, -0x1.30d5bbcb21020p-38, 0x1.b6cf563237085p-42, -0x1.3bf7a4e67dd5ap-45,
     0x1.d45bc15456b98p-49, -0x1.514f7861d9547p-52},
    // [96, 112)
    {0x1.381a9e68b3f44p-7, -0x1.7c89692fde7c5p-11, 0x1.d0039ed35c609p-15, -0x1.1aecfca91d735p-18,
     0x1.590c50a6ec476p-22, -0x1.a4d85388ab462p-26, 0x1.00aaab382a275p-29, -0x1.39193364b2433p-33,
     0x1.7df79fb7af67ep-37, -0x1.d2050012d73a9p-41, 0x1.1c41fbc9bc175p-44, -0x1.5adc3b199f32cp-48,
     0x1.b014553ac2fd7p-52, -0x1.07a8311f8afb6p-55},
    // [112, 128)
    {0x1.0ed3ff9f5988dp-7, -0x1.1e88b8dbc422fp-11, 0x1.2f2bab79eabe4p-15, -0x1.40cb292215f5ap-19,
     0x1.5376623c175bbp-23, -0x1.673d73965122dp-27, 0x1.7c3174e1c1097p-31, -0x1.92648820a5033p-35,
     0x1.a9e9f1bbba040p-39, -0x1.c2d60b24511b3p-43, 0x1.dd33106d7be8bp-47, -0x1.f92e329f2b075p-51,
     0x1.0f941000b9272p-54, -0x1.1f88f6164c8b4p-58},
    // [128, 160)
    {0x1.c3fe5e153ead8p-8, -0x1.8f09d8eee2237p-11, 0x1.604db7a31e94ep-14, -0x1.370e66cda6925p-17,
     0x1.12a67cf45e6ffp-20, -0x1.e50833abeb41dp-24, 0x1.ac4d2ad0fb181p-27, -0x1.7a38ee6f2dea2p-30,
     0x1.4e03d7a9b0c2ap-33, -0x1.26fc33216833dp-36, 0x1.04550c8068c95p-39, -0x1.cbdcb1fb5f4acp-43,
     0x1.a847bed175cf1p-46, -0x1.76c3c4dd7d65dp-49},
    // [160, 192)
    {0x1.724585f3ebb41p-8, -0x1.0bc8a8f2e0275p-11, 0x1.8356e5c4d0d84p-15, -0x1.1825097ab7170p-18,
     0x1.953e5b15645dbp-22, -0x1.251c8cdacf570p-25, 0x1.a806a7bdbae02p-29, -0x1.32b6ffabc9c02p-32,
     0x1.bbbb510d8d176p-36, -0x1.40fcbc3147aaep-39, 0x1.d04071287ffa4p-43, -0x1.4fd997f5b77fdp-46,
     0x1.f441683698c65p-50, -0x1.69ea9d75f0ba6p-53},
    // [192, 224)
    {0x1.399394ce8f54fp-8, -0x1.801c6c845c4dbp-12, 0x1.d6859367d00fdp-16, -0x1.203135e99db13p-19,
     0x1.610a512dc74c2p-23, -0x1.b07d58e58d2fbp-27, 0x1.08ea3962e6c99p-30, -0x1.448bce5dc9cc3p-34,
     0x1.8d9bd0de5c991p-38, -0x1.e721086015228p-42, 0x1.2a5babd1f519ep-45, -0x1.6d8c2cd19233dp-49,
     0x1.c9432a84b2567p-53, -0x1.182141419a017p-56},
    // [224, 256)
    {0x1.0ff03166728c3p-8, -0x1.20dfaa9e84e91p-12, 0x1.32de75937271ap-16, -0x1.45fd9f16f022fp-20,
     0x1.5a4f4741a2f6ep-24, -0x1.6fe6b2dd84254p-28, 0x1.86d85de83f9fdp-32, -0x1.9f3a0f50aabd4p-36,
     0x1.b922f61a74b07p-40, -0x1.d4ab9f2a0449ap-44, 0x1.f1e21fcf4bbdep-48, -0x1.087ce1201eec8p-51,
     0x1.1d6a0c9e624c3p-55, -0x1.2f3f63ac1c3f3p-59},
};

constexpr int kSmallDegree = 12;
constexpr int kFitDegree = 13;
constexpr std::uint64_t kMantissa = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kExponentOfOne = std::uint64_t{1023} << 52;
// A double's bits shifted right by 50 leave its biased exponent times 4 plus
// the top two mantissa bits: the row for u in [1, 256) after this is removed.
constexpr std::uint64_t kFirstRow = std::uint64_t{1023} << 2;

// Terms below this share of the sum no longer move a long double.
constexpr long double kLongNegligible = 0x1p-66L;
constexpr double kFractionScale = 200.0;
constexpr int kFractionExtra = 8;

}  // namespace

double e1_double(double u) {
  if (u <= 1.0) {
    double p = kSmall[kSmallDegree];
    for (int n = kSmallDegree - 1; n >= 0; --n) p = p * u + kSmall[n];
    return (-kEulerGamma - std::log(u)) + u * p;
  }
  const auto bits = std::bit_cast<std::uint64_t>(u);
  const auto row = static_cast<unsigned>((bits >> 50) - kFirstRow);
  const double m = std::bit_cast<double>((bits & kMantissa) | kExponentOfOne);
  const double x = 8.0 * m - static_cast<double>(9U + 2U * (row & 3U));
  const double* c = kFit[row];
  double g = c[kFitDegree];
  for (int n = kFitDegree - 1; n >= 0; --n) g = g * x + c[n];
  return std::exp(-u) * g;
}

long double e1_long(double u) {
  const auto x = static_cast<long double>(u);
  if (u <= 1.0) {
    // -gamma - ln u + sum of (-1)^(n+1) u^n / (n n!); below 1 the sum loses
    // at most three bits to the cancellation.
    long double power = x;  // (-1)^(n+1) u^n / n!
    long double sum = 0.0L;
    for (int n = 1;; ++n) {
      const long double term = power / static_cast<long double>(n);
      sum += term;
      if (std::fabs(term) <= kLongNegligible * std::fabs(sum)) break;
      power *= -x / static_cast<long double>(n + 1);
    }
    return (-kEulerGammaLong - std::log(x)) + sum;
  }
  // e^-u / (u + 1 - 1 / (u + 3 - 4 / (u + 5 - 9 / (u + 7 - ...)))), from
  // the bottom up: every denominator is above u + 1, so no step loses more
  // than its own rounding. 200 / u + 8 terms leave less than 2^-72 (checked in
  // 60 digits at u = 1, 1.5, each power of two up to 128, and 160); the
  // top-down way lost up to 2^-57 just above 1 in the product of its partial
  // values.
  const int depth = static_cast<int>(kFractionScale / u) + kFractionExtra;
  long double tail = 0.0L;
  for (int k = depth; k >= 1; --k) {
    const auto n = static_cast<long double>(k);
    tail = (n * n) / ((x + (2.0L * n + 1.0L)) - tail);
  }
  return std::exp(-x) / ((x + 1.0L) - tail);
}

// The reach is widened by a share (2^-52 for double, 2^-63 for long double)
// that covers the rounding of w -/+ reach, so the bracket holds all of
// [w - rel w, w + rel w]; rounding to float is monotonic, so one float for
// both ends is one float for the whole bracket.
bool e1_near_midpoint(double w, double rel) {
  const double reach = w * (rel + 0x1p-52);
  return static_cast<float>(w - reach) != static_cast<float>(w + reach);
}

bool e1_near_midpoint(long double w, long double rel) {
  const long double reach = w * (rel + 0x1p-63L);
  return static_cast<float>(w - reach) != static_cast<float>(w + reach);
}

float e1_nearest(float U) {
  if (U < kClampedBelow) return kHigh;
  if (U >= kZeroFrom) return 0.0F;
  const auto u = static_cast<double>(U);
  const double w = e1_double(u);
  // About one float in 2^24 lies close enough to a midpoint to need the
  // long double value.
  const float nearest =
      e1_near_midpoint(w, kE1DoubleError) ? static_cast<float>(e1_long(u)) : static_cast<float>(w);
  return nearest < kHigh ? nearest : kHigh;
}

void E1(float U, float& W) {
  textio::ActiveRoutine guard("E1", "e1.cpp", __LINE__);
  // The series' guards, so that the two well functions fail alike.
  if (U == 0.0F) textio::fail_math(textio::MathError::sing);
  if (!(U > 0.0F)) textio::fail_math(textio::MathError::domain);
  W = e1_nearest(U);
}

}  // namespace model
