/* Solid Color: every pixel of the W x H window becomes the colour as given, straight (not
   premultiplied). Float and half images keep values outside 0 to 1; the normalised depths clamp
   them when the pixel is written. */

__kernel void SolidColor(OUTPUT(output), float4 colour, int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (outsideOutput(x, y, width, height, IMAGE(output))) return;
    writePixel(output, x, y, colour);
}
