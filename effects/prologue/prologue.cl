/* What the kernels of the effects begin with. Pixels are read at whole coordinates, clamped to
   the image's edge. A work item draws only inside both the window and the output image, which a
   host may size apart. Grey is the Rec. 709 luma Y = 0.2126 R + 0.7152 G + 0.0722 B. */

__constant sampler_t pixelSampler =
    CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

__constant float3 rec709Weights = (float3)(0.2126f, 0.7152f, 0.0722f);

/* Whether pixel (x, y) of the W x H window lies outside the window or the output image. */
bool outsideOutput(int x, int y, int width, int height, __write_only image2d_t output)
{
    return x >= width || y >= height || x >= get_image_width(output) ||
           y >= get_image_height(output);
}

float rec709Luma(float3 colour)
{
    return dot(colour, rec709Weights);
}

