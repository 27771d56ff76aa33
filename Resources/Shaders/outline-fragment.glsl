#version 150 core

// Lays the off-screen selection picture over the console. Inside the picture: a light wash
// of its colour with a crisp one-texel outline along its edge, so the text under the
// selection stays readable. Outside: a soft shade in SecondaryColor that falls down and to
// the right of the shape, one layer of SecondaryColor's alpha per covered neighbour.
//
// The picture was drawn with source-alpha blending onto transparent black, so each texel
// holds colour x alpha in rgb and alpha squared in a. Mipmaps of the picture are never
// made again after start-up, so only level 0 is read. DoGrayscaleGradient is declared
// with the rest of the interface and has no meaning here.

in vec4 vertexColor;
in vec2 vertexTexCoord;

uniform sampler2D DiffuseTexture;
uniform sampler2D AlphaTexture;
uniform vec4 DiffuseColor;
uniform vec4 SecondaryColor;
uniform bool DoGrayscaleGradient;
uniform bool UseAlphaTexture;
uniform vec4 SourceRectangle;
uniform vec2 TextureSize;

out vec4 outColor;

const float FillStrength = 0.18;
const float OutlineStrength = 0.8;
const float ShadeLayers = 3.0;

float Covered(vec2 uv)
{
    return textureLod(DiffuseTexture, uv, 0.0).a > 0.0 ? 1.0 : 0.0;
}

void main()
{
    vec2 uv = SourceRectangle.xy + vertexTexCoord * SourceRectangle.zw;
    vec2 texel = 1.0 / max(TextureSize, vec2(1.0));
    vec4 centre = textureLod(DiffuseTexture, uv, 0.0);

    vec4 color;
    if (centre.a > 0.0)
    {
        float alpha = sqrt(centre.a);
        vec3 rgb = centre.rgb / alpha;
        float inside = Covered(uv + vec2(texel.x, 0.0)) * Covered(uv - vec2(texel.x, 0.0)) *
                       Covered(uv + vec2(0.0, texel.y)) * Covered(uv - vec2(0.0, texel.y));
        float strength = inside > 0.0 ? FillStrength : OutlineStrength;
        color = vec4(rgb, alpha * strength);
    }
    else
    {
        // The picture's v grows upwards on screen: down and right is (+u, -v), so a texel
        // is shaded by the shape one texel up and to the left of it.
        vec2 source = uv + vec2(-texel.x, texel.y);
        float cover = 0.4 * Covered(source);
        cover += 0.1 * (Covered(source + vec2(texel.x, 0.0)) + Covered(source - vec2(texel.x, 0.0)) +
                        Covered(source + vec2(0.0, texel.y)) + Covered(source - vec2(0.0, texel.y)));
        cover += 0.05 * (Covered(source + texel) + Covered(source - texel) +
                         Covered(source + vec2(texel.x, -texel.y)) +
                         Covered(source + vec2(-texel.x, texel.y)));
        color = vec4(SecondaryColor.rgb, min(1.0, SecondaryColor.a * ShadeLayers * cover));
    }

    color *= DiffuseColor * vertexColor;
    if (UseAlphaTexture)
        color.a *= texture(AlphaTexture, vertexTexCoord).a;
    outColor = color;
}
