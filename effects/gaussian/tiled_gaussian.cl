/* Tiled Gaussian, shared by the blur effects: each window pixel becomes
   filteredPixel(source pixel, its Gaussian blur, the effect's parameter). The blur is
   separable: a column pass and a row pass of weightedTaps, which weighs the taps out to the
   radius. The effect defines both functions, its taps written out with constant weights. The
   sampler clamps reads to the source image, which is the render window, so the blur's edges
   are the window's.

   Image reads cost far more than arithmetic, so each source pixel is read about once: a group
   copies a chunk of pixels with a border of the radius into local memory and runs the column
   pass and then the row pass there. Runtimes often choose groups of a single row or column,
   whose border would cost many times their own pixels in reads, so the groups are taken in
   blocks of about one chunk's extent and the first group of each block filters the whole
   block, chunk by chunk, while the others have nothing to do. The local arrays belong to the
   caller, sized for chunks of `chunk` x `chunk` pixels. */

/* The taps around `centre`, `stride` elements apart, weighted. */
float4 weightedTaps(__local const float4* centre, int stride);

float4 filteredPixel(float4 source, float4 blurred, float amount);

/* Filters the pixels of the block of groups this group leads; every work item of a group must
   call it, since the leading group waits at barriers. Only pixels inside both the window and
   the output image, which a host may size apart, are written. */
void filterWithGaussian(SOURCE(source), OUTPUT(output), float amount,
                        int width, int height, int radius, int chunk, __local float4* tile,
                        __local float4* columns)
{
    const int groupWidth = get_local_size(0);
    const int groupHeight = get_local_size(1);
    const int groupsAcross = max(1, chunk / groupWidth);
    const int groupsDown = max(1, chunk / groupHeight);
    if (get_group_id(0) % groupsAcross != 0 || get_group_id(1) % groupsDown != 0) return;

    const int groupSize = groupWidth * groupHeight;
    const int item = get_local_id(1) * groupWidth + get_local_id(0);
    const int blockX = get_group_id(0) * groupWidth;
    const int blockY = get_group_id(1) * groupHeight;
    const int writableWidth = min(width, imageRight(output));
    const int writableHeight = min(height, imageTop(output));
    const int blockWidth = min(groupsAcross * groupWidth, writableWidth - blockX);
    const int blockHeight = min(groupsDown * groupHeight, writableHeight - blockY);
    for (int chunkY = 0; chunkY < blockHeight; chunkY += chunk) {
        for (int chunkX = 0; chunkX < blockWidth; chunkX += chunk) {
            const int chunkWidth = min(chunk, blockWidth - chunkX);
            const int chunkHeight = min(chunk, blockHeight - chunkY);
            const int tileWidth = chunkWidth + 2 * radius;
            const int tileArea = tileWidth * (chunkHeight + 2 * radius);
            const int2 chunkOrigin = (int2)(blockX + chunkX, blockY + chunkY);
            for (int i = item; i < tileArea; i += groupSize) {
                const int2 at = chunkOrigin + (int2)(i % tileWidth, i / tileWidth) - radius;
                tile[i] = readPixel(source, at.x, at.y);
            }
            barrier(CLK_LOCAL_MEM_FENCE);
            for (int i = item; i < tileWidth * chunkHeight; i += groupSize) {
                columns[i] = weightedTaps(tile + radius * tileWidth + i, tileWidth);
            }
            barrier(CLK_LOCAL_MEM_FENCE);
            for (int i = item; i < chunkWidth * chunkHeight; i += groupSize) {
                const int x = i % chunkWidth;
                const int y = i / chunkWidth;
                const float4 blurred = weightedTaps(columns + y * tileWidth + radius + x, 1);
                const float4 pixel = tile[(radius + y) * tileWidth + radius + x];
                const float4 filtered = filteredPixel(pixel, blurred, amount);
                writePixel(output, chunkOrigin.x + x, chunkOrigin.y + y, filtered);
            }
            barrier(CLK_LOCAL_MEM_FENCE);
        }
    }
}
