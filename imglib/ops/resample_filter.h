// A resampling filter: the record the filter table and the tap lists share.
#pragma once

// A filter kernel: even, zero beyond its support radius.
struct ILResampleFilter {
    const char* name;
    float (*kernel)(float x);
    float radius;
};
