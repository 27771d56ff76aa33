#version 150 core

// Every ordinary draw: a texture (or part of one) times a tint, or a two-colour gradient
// keyed by the grey level of the gradient texture, optionally cut by an alpha mask.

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

void main()
{
    vec2 uv = SourceRectangle.xy + vertexTexCoord * SourceRectangle.zw;
    // Stay half a texel inside the source rectangle, so linear filtering never blends in a
    // neighbouring atlas cell or, on repeating textures, the opposite edge.
    vec2 halfTexel = 0.5 / max(TextureSize, vec2(1.0));
    vec2 low = min(SourceRectangle.xy, SourceRectangle.xy + SourceRectangle.zw) + halfTexel;
    vec2 high = max(SourceRectangle.xy, SourceRectangle.xy + SourceRectangle.zw) - halfTexel;
    uv = clamp(uv, min(low, high), max(low, high));
    vec4 texel = texture(DiffuseTexture, uv);

    vec4 color;
    if (DoGrayscaleGradient)
    {
        // Black in the gradient texture is DiffuseColor, white is SecondaryColor.
        color = mix(DiffuseColor, SecondaryColor, texel.r);
        color.a *= texel.a;
    }
    else
    {
        color = texel * DiffuseColor;
    }
    color *= vertexColor;

    if (UseAlphaTexture)
        color.a *= texture(AlphaTexture, vertexTexCoord).a;

    outColor = color;
}
