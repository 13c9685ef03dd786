/* Test Pattern: one of nine video test patterns over the W x H window, every pixel opaque.
   Colours are full-range R'G'B' (0 black, 1 white). Rows count from the top of the frame, which
   is high y. Edges fall on whole pixels: an edge k parts of n across the width lies at column
   (k * W) / n, so each pattern keeps its proportions at any window size.

   0 Color Bars (NTSC): seven 75% bars, grey, yellow, cyan, green, magenta, red, blue.
   1 Color Bars (PAL): EBU 100/0/75/0 bars, 100% white, then yellow, cyan, green, magenta, red
     and blue at 75%, then black.
   2 Gradient: grey from black in the first column to white in the last, x / (W - 1).
   3 Pluge and Porches: black porches over the first and last twelfth of the width; between
     them, two twelfths each, the PLUGE 4% below black, black and 4% above black, then 50% grey
     and 100% white.
   4 Ramp: eleven steps of grey from 0% to 100% by 10%, step k from column (k * W) / 11.
   5 SMPTE Bars (NTSC), after SMPTE EG 1: over the top two thirds of the rows the seven 75% bars;
     over the next twelfth the reverse bars blue, black, magenta, black, cyan, black, grey; over
     the bottom quarter -I, 100% white and +Q, each 5/4 of a bar wide, black to the end of the
     fifth bar, the PLUGE -4%, 0, +4% in thirds of the sixth bar, and black under the last.
     -I and +Q are 20 IRE on the -I and +Q axes at zero luma, R' = 0.956 I + 0.621 Q,
     G' = -0.272 I - 0.647 Q, B' = -1.106 I + 1.703 Q, brought into gamut by lifting the lowest
     channel to black: -I (0, 0.2456, 0.4124) and +Q (0.2536, 0, 0.4700).
   6 SMPTE Bars (PAL): the same at EBU levels: 100% white in place of the 75% grey, at the left
     of the bars and at the right of the reverse bars.
   7 White Porches: 100% white between the black porches.
   8 Yellow Porches: 100% yellow (1, 1, 0) between the black porches.
   Any other index draws opaque black. The PLUGE below black stays negative at half and float
   depth; the normalised depths clamp it to black. */

__constant float3 palette[15] = {
    (float3)(0.0f, 0.0f, 0.0f),       /* 0 black */
    (float3)(0.75f, 0.75f, 0.75f),    /* 1 75% grey */
    (float3)(0.75f, 0.75f, 0.0f),     /* 2 75% yellow */
    (float3)(0.0f, 0.75f, 0.75f),     /* 3 75% cyan */
    (float3)(0.0f, 0.75f, 0.0f),      /* 4 75% green */
    (float3)(0.75f, 0.0f, 0.75f),     /* 5 75% magenta */
    (float3)(0.75f, 0.0f, 0.0f),      /* 6 75% red */
    (float3)(0.0f, 0.0f, 0.75f),      /* 7 75% blue */
    (float3)(1.0f, 1.0f, 1.0f),       /* 8 100% white */
    (float3)(0.0f, 0.2456f, 0.4124f), /* 9 -I */
    (float3)(0.2536f, 0.0f, 0.4700f), /* 10 +Q */
    (float3)(-0.04f, -0.04f, -0.04f), /* 11 4% below black */
    (float3)(0.04f, 0.04f, 0.04f),    /* 12 4% above black */
    (float3)(0.5f, 0.5f, 0.5f),       /* 13 50% grey */
    (float3)(1.0f, 1.0f, 0.0f)        /* 14 100% yellow */
};

/* A layout cuts the width into n equal parts and lists its cells from the left: the part each
   cell ends at and its colour. Cells past the last one end at n too and are never reached. */
__constant uchar layoutParts[9] = {7, 8, 7, 84, 7, 7, 12, 12, 12};

__constant uchar cellEnds[9][8] = {
    {1, 2, 3, 4, 5, 6, 7, 7},         /* 0 75% bars */
    {1, 2, 3, 4, 5, 6, 7, 8},         /* 1 EBU bars */
    {1, 2, 3, 4, 5, 6, 7, 7},         /* 2 reverse bars */
    {15, 30, 45, 60, 64, 68, 72, 84}, /* 3 SMPTE bottom row, in 84ths */
    {1, 2, 3, 4, 5, 6, 7, 7},         /* 4 bars at EBU levels */
    {1, 2, 3, 4, 5, 6, 7, 7},         /* 5 reverse bars at EBU levels */
    {1, 3, 5, 7, 9, 11, 12, 12},      /* 6 pluge between porches */
    {1, 11, 12, 12, 12, 12, 12, 12},  /* 7 white between porches */
    {1, 11, 12, 12, 12, 12, 12, 12}   /* 8 yellow between porches */
};

__constant uchar cellColours[9][8] = {
    {1, 2, 3, 4, 5, 6, 7, 7},         /* 0 grey, yellow, cyan, green, magenta, red, blue */
    {8, 2, 3, 4, 5, 6, 7, 0},         /* 1 white, the six colours, black */
    {7, 0, 5, 0, 3, 0, 1, 1},         /* 2 blue, black, magenta, black, cyan, black, grey */
    {9, 8, 10, 0, 11, 0, 12, 0},      /* 3 -I, white, +Q, black, PLUGE, black */
    {8, 2, 3, 4, 5, 6, 7, 7},         /* 4 white, the six colours */
    {7, 0, 5, 0, 3, 0, 8, 8},         /* 5 blue, black, magenta, black, cyan, black, white */
    {0, 11, 0, 12, 13, 8, 0, 0},      /* 6 porch, -4%, black, +4%, 50% grey, white, porch */
    {0, 8, 0, 0, 0, 0, 0, 0},         /* 7 porch, white, porch */
    {0, 14, 0, 0, 0, 0, 0, 0}         /* 8 porch, yellow, porch */
};

/* The layouts of each pattern's three bands of rows: the top two thirds, the twelfth below them
   and the bottom quarter. */
__constant uchar bandLayouts[9][3] = {
    {0, 0, 0}, /* Color Bars (NTSC) */
    {1, 1, 1}, /* Color Bars (PAL) */
    {0, 0, 0}, /* Gradient: drawn apart */
    {6, 6, 6}, /* Pluge and Porches */
    {0, 0, 0}, /* Ramp: drawn apart */
    {0, 2, 3}, /* SMPTE Bars (NTSC) */
    {4, 5, 3}, /* SMPTE Bars (PAL) */
    {7, 7, 7}, /* White Porches */
    {8, 8, 8}  /* Yellow Porches */
};

__kernel void TestPattern(OUTPUT(output), int pattern, int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    float3 colour = (float3)(0.0f, 0.0f, 0.0f);
    if (pattern == 2) {
        colour = (float3)(x / (float)max(width - 1, 1));
    } else if (pattern == 4) {
        /* Step k holds the columns from (k * W) / 11 up to ((k + 1) * W) / 11. */
        colour = (float3)(((11 * x + 10) / width) * 0.1f);
    } else if (pattern >= 0 && pattern < 9) {
        /* Row (H - 1 - y) from the top lies below the first two thirds when 3 y < H and in the
           bottom quarter when 4 y < H. */
        const int band = (3 * y < height) + (4 * y < height);
        const int layout = bandLayouts[pattern][band];
        /* Column x lies past a cell ending at part k of n when (k * W) / n <= x, that is when
           k W < n (x + 1). The ends rise from the left, so the number of them that x lies past
           is its cell; only the first seven are counted, which keeps the cell within the table. */
        const long past = (long)layoutParts[layout] * (x + 1);
        int cell = 0;
        for (int k = 0; k < 7; ++k)
            cell += cellEnds[layout][k] * (long)width < past;
        colour = palette[cellColours[layout][cell]];
    }
    writePixel(output, x, y, (float4)(colour, 1.0f));
}
